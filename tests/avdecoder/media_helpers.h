// Helpers for the tests that open generated media through the decode API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avdecoder/alllib.h"

namespace velk::test {

// A medium opened with FFmpeg_Init_AVdecoder, released in the engine's order on destruction.
struct OpenedMedia {
  OpenedMedia(const std::string& path, int pick_last, int want_video, int want_audio,
              int want_subtitle, int threads = 1);
  ~OpenedMedia();
  OpenedMedia(const OpenedMedia&) = delete;
  OpenedMedia& operator=(const OpenedMedia&) = delete;
  DecoderHandle* handle() const { return props.AVDecoderHnd; }

  int result = -1;
  TVideoProperties props;
  StreamTitle* table = nullptr;
};

// The hashes of an ffmpeg framemd5 file, in order.
std::vector<std::string> framemd5Hashes(const std::string& path);
// MD5 of a decoded 8-bit planar picture packed without padding (what framemd5 hashes).
std::string pictureMd5(const yuv2rgb& picture);
// MD5 of the luma plane only.
std::string lumaMd5(const yuv2rgb& picture);
// Standard output of a shell command.
std::string runCommand(const std::string& command);
// The bytes of a WAV file's "data" chunk.
std::vector<uint8_t> wavData(const std::string& path);

}  // namespace velk::test
