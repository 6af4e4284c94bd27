// Decodes the whole video stream of a file the way the engine's video thread does
// (FFmpeg_Read_Packet, then FFmpeg_Decode_Video for each video packet), for the decode benchmarks.
#pragma once

namespace velk::bench {

struct DecodeCounts {
  long pictures = 0;  // pictures that came out of the decoder
  long errors = 0;    // packets the decoder refused
};

// Opens FILE with THREADS decoding threads and decodes every video packet with the per-packet
// switches as given. False (with a message naming PROGRAM on standard error) when the file has no
// video that opens.
bool decodeWholeVideo(const char* program, const char* file, int threads, int decodebframe,
                      int deblockenabled, DecodeCounts* counts);

}  // namespace velk::bench
