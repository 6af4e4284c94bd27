// Copying a decoded picture into a frame-ring slot of widthmod8 x heightmod2 planar 4:2:0 8-bit
// (rows packed: luma widthmod8 bytes, chroma widthmod8 / 2 bytes per row).
//
// yuv420p and yuvj420p are copied row by row, yuv420p10le is narrowed by shifting each sample
// right by 2, yuvj444p keeps every second chroma sample of every second row; any other format
// goes through swscale to 4:2:0. Only the part of the slot that the picture really covers is
// written from it (the picture may be smaller than the slot, e.g. after a size change in
// mid-stream); the rest of the slot is painted black.
#pragma once

#include <cstdint>

struct SwsContext;

namespace velk {

struct YUV_frame_info;

// A decoded picture: FFmpeg pixel format, plane pointers and their line sizes in bytes, and its
// real size in pixels.
struct PictureView {
  int pix_fmt = -1;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int linesize[3] = {0, 0, 0};
  int width = 0;
  int height = 0;
};

class YuvRingCopier {
 public:
  YuvRingCopier() = default;
  ~YuvRingCopier();
  YuvRingCopier(const YuvRingCopier&) = delete;
  YuvRingCopier& operator=(const YuvRingCopier&) = delete;

  // Copies `pic` into `slot` (planes of widthmod8 x heightmod2). Returns false when nothing
  // could be copied (no planes, unknown format, conversion failure); the slot is then black.
  bool copy(const PictureView& pic, YUV_frame_info* slot, int widthmod8, int heightmod2);

 private:
  SwsContext* sws_ = nullptr;  // cached conversion for the formats copied through swscale
};

}  // namespace velk
