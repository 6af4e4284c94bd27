// Helpers for the tests that open generated media through the decode API.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avdecoder/alllib.h"
#include "support/command.h"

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
// MD5 of a block of bytes, as 32 lowercase hex digits.
std::string md5Hex(const uint8_t* data, size_t size);
// MD5 of a decoded 8-bit planar picture packed without padding (what framemd5 hashes).
std::string pictureMd5(const yuv2rgb& picture);
// MD5 of the luma plane only.
std::string lumaMd5(const yuv2rgb& picture);
// MD5s of the Y, U and V planes of a packed 4:2:0 picture with luma_size luma bytes, one after
// the other.
std::string planesMd5(const uint8_t* y, const uint8_t* u, const uint8_t* v, size_t luma_size);

// A decoded picture as the video thread copies it into a ring slot.
struct PackedPicture {
  int64_t pts_ms = 0;
  std::string planes;  // planesMd5 of the packed picture
};
// The software decoder's pictures of a file's video, in output order, each packed without padding
// to w x h; w = 0 packs each to its width rounded down to a multiple of 8 and its height rounded
// down to an even number, as the ring holds it.
std::vector<PackedPicture> softwarePackedPictures(const std::string& path, int w = 0, int h = 0);
// The bytes of a WAV file's "data" chunk.
std::vector<uint8_t> wavData(const std::string& path);

}  // namespace velk::test
