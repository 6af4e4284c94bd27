// Decodes the whole video stream of a file through the decode API with the per-packet switches
// set on every packet as given, the way the video thread decodes late packets, and reports the
// pictures that came out. The run script measures its CPU time.
#include <cstdio>
#include <cstdlib>

#include "decode_whole_video.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: velk-bench-late-decode FILE THREADS DECODEBFRAME DEBLOCKENABLED\n");
    return 2;
  }
  velk::bench::DecodeCounts counts;
  if (!velk::bench::decodeWholeVideo("velk-bench-late-decode", argv[1], std::atoi(argv[2]),
                                     std::atoi(argv[3]), std::atoi(argv[4]), &counts)) {
    return 1;
  }
  std::printf("pictures %ld errors %ld\n", counts.pictures, counts.errors);
  return 0;
}
