// Test helpers: an MP4's H.264 stream read with libavformat, and its pictures as a plain
// libavcodec decode gives them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velk::test {

struct H264File {
  struct Packet {
    std::vector<uint8_t> data;  // NAL units with big-endian length prefixes, as stored
    int64_t pts = 0;            // in time_base units
    int64_t duration = 0;
    bool key = false;
  };
  std::vector<uint8_t> avcc;  // the stream's extradata
  int width = 0;
  int height = 0;
  int time_base_num = 1;
  int time_base_den = 1;
  std::vector<Packet> packets;  // in decode order
};

// Reads the first video stream; false when the file cannot be read or has no H.264 video.
bool readH264File(const std::string& path, H264File* out);

// Planes packed without padding: Y (width x height), U and V (each chroma width x height).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;
};

// Every picture of the file, by pts, decoded by libavcodec alone from packet `first` on.
std::map<int64_t, Picture> decodePlain(const H264File& file, size_t first = 0);

// Rewrites four-byte NAL lengths (in a sample or in the avcC length field) to length_size bytes.
std::vector<uint8_t> withLengthSize(const std::vector<uint8_t>& sample, int length_size);
std::vector<uint8_t> avccWithLengthSize(std::vector<uint8_t> avcc, int length_size);

// Runs the ffmpeg command line tool quietly; true when it succeeded.
bool runFfmpeg(const std::string& arguments);

}  // namespace velk::test
