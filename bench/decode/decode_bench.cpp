// Decodes the whole video stream of a file the way the engine's video thread does and reports
// the pictures decoded on standard output. The run script measures its CPU time.
#include <cstdio>
#include <cstdlib>

#include "decode_whole_video.h"
#include "platform/core/memory_policy.h"

int main(int argc, char** argv) {
  velk::platform::applyMemoryPolicy();  // before the decoder's threads, as the app
  if (argc != 3) {
    std::fprintf(stderr, "usage: velk-bench-decode FILE THREADS\n");
    return 2;
  }
  velk::bench::DecodeCounts counts;
  if (!velk::bench::decodeWholeVideo("velk-bench-decode", argv[1], std::atoi(argv[2]), 1, 1,
                                     &counts)) {
    return 1;
  }
  std::printf("pictures %ld errors %ld\n", counts.pictures, counts.errors);
  return counts.errors == 0 ? 0 : 1;
}
