// Picture to ring-slot copy.
#include "engine/yuv_ring_copy.h"

#include <algorithm>
#include <cstring>

#include "engine/av_decoder_shared.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace velk {

namespace {

void fillRect(uint8_t* plane, int stride, int x0, int y0, int w, int h, uint8_t value) {
  for (int y = y0; y < h; ++y) std::memset(plane + static_cast<size_t>(y) * stride, value, stride);
  if (x0 < w) {
    // The rows above y0 keep their first x0 bytes and get only columns x0 to w; the rows from y0
    // to h are painted across the whole stride. Example: stride 640, x0 600, y0 350, h 360 paints
    // rows 350 to 359 fully and columns 600 to 639 of rows 0 to 349. With x0 and y0 both 0 the
    // whole plane is painted.
    for (int y = 0; y < std::min(y0, h); ++y) {
      std::memset(plane + static_cast<size_t>(y) * stride + x0, value, w - x0);
    }
  }
}

// Paints the part of each plane outside the copied cw x ch luma area black.
void blackOutside(YUV_frame_info* slot, int w8, int h2, int cw, int ch) {
  // 16 is black in luma and 128 is neutral in chroma; the chroma planes are half the slot's width
  // and height.
  fillRect(slot->y, w8, cw, ch, w8, h2, 16);
  fillRect(slot->u, w8 / 2, cw / 2, ch / 2, w8 / 2, h2 / 2, 128);
  fillRect(slot->v, w8 / 2, cw / 2, ch / 2, w8 / 2, h2 / 2, 128);
}

// Copies w bytes of each of h rows. The source stride is widened through ptrdiff_t so that a
// negative line size still steps correctly.
void copyPlane(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    std::memcpy(dst + static_cast<size_t>(y) * dst_stride, src + static_cast<ptrdiff_t>(y) * src_stride, w);
  }
}

// Each source sample is two bytes, low byte first. Shifting right by 2 maps 10 bits to 8: 1023
// becomes 255 and 512 becomes 128. The min clamps samples wider than 10 bits.
void copyPlane10(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * src_stride;
    uint8_t* d = dst + static_cast<size_t>(y) * dst_stride;
    for (int x = 0; x < w; ++x) {
      const unsigned v = unsigned(s[2 * x]) | (unsigned(s[2 * x + 1]) << 8);
      d[x] = static_cast<uint8_t>(std::min(255u, v >> 2));
    }
  }
}

// w and h are the output size. The source is read at row 2y and column 2x, so full-resolution
// chroma is halved in both directions by taking every second sample.
void copyPlaneHalf(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int w, int h) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(2 * y) * src_stride;
    uint8_t* d = dst + static_cast<size_t>(y) * dst_stride;
    for (int x = 0; x < w; ++x) d[x] = s[2 * x];
  }
}

}  // namespace

YuvRingCopier::~YuvRingCopier() { sws_freeContext(sws_); }

bool YuvRingCopier::copy(const PictureView& pic, YUV_frame_info* slot, int w8, int h2) {
  // A slot missing a plane, or a zero slot size, gets nothing written, not even the black border.
  if (!slot || !slot->y || !slot->u || !slot->v || w8 <= 0 || h2 <= 0) return false;
  // The area both the slot and the picture cover, kept even so that chroma stays aligned.
  const int cw = std::max(0, std::min(w8, pic.width) & ~1);
  const int ch = std::max(0, std::min(h2, pic.height) & ~1);
  const bool direct = pic.pix_fmt == AV_PIX_FMT_YUV420P || pic.pix_fmt == AV_PIX_FMT_YUVJ420P ||
                      pic.pix_fmt == AV_PIX_FMT_YUV420P10LE || pic.pix_fmt == AV_PIX_FMT_YUVJ444P;
  // The three direct formats need all three planes. Other formats are only checked for the first
  // plane here and are left to swscale.
  const bool have_planes = pic.planes[0] && (!direct || (pic.planes[1] && pic.planes[2]));
  // Nothing usable to copy: the whole slot is painted black and the copy reports failure.
  if (!have_planes || cw == 0 || ch == 0) {
    blackOutside(slot, w8, h2, 0, 0);
    return false;
  }
  // Only the area the picture does not cover is blackened; the copy below fills the rest.
  blackOutside(slot, w8, h2, cw, ch);
  switch (pic.pix_fmt) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      copyPlane(slot->y, w8, pic.planes[0], pic.linesize[0], cw, ch);
      // Chroma in 4:2:0 is half the luma size both ways, so cw and ch being even keeps it aligned.
      copyPlane(slot->u, w8 / 2, pic.planes[1], pic.linesize[1], cw / 2, ch / 2);
      copyPlane(slot->v, w8 / 2, pic.planes[2], pic.linesize[2], cw / 2, ch / 2);
      return true;
    case AV_PIX_FMT_YUV420P10LE:
      copyPlane10(slot->y, w8, pic.planes[0], pic.linesize[0], cw, ch);
      copyPlane10(slot->u, w8 / 2, pic.planes[1], pic.linesize[1], cw / 2, ch / 2);
      copyPlane10(slot->v, w8 / 2, pic.planes[2], pic.linesize[2], cw / 2, ch / 2);
      return true;
    case AV_PIX_FMT_YUVJ444P:
      copyPlane(slot->y, w8, pic.planes[0], pic.linesize[0], cw, ch);
      copyPlaneHalf(slot->u, w8 / 2, pic.planes[1], pic.linesize[1], cw / 2, ch / 2);
      copyPlaneHalf(slot->v, w8 / 2, pic.planes[2], pic.linesize[2], cw / 2, ch / 2);
      return true;
    default:
      break;
  }
  // Everything else: convert the covered area to 8-bit 4:2:0 (the picture's own size, cropped to
  // the slot, so that nothing is read past the picture).
  const auto src_fmt = static_cast<AVPixelFormat>(pic.pix_fmt);
  // Formats that swscale cannot read leave the slot black.
  if (src_fmt <= AV_PIX_FMT_NONE || !sws_isSupportedInput(src_fmt)) {
    blackOutside(slot, w8, h2, 0, 0);
    return false;
  }
  // The cached context is reused while the size and format stay the same. Source and target sizes
  // are equal, so only the pixel format changes and point sampling does no filtering.
  sws_ = sws_getCachedContext(sws_, cw, ch, src_fmt, cw, ch, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                              nullptr, nullptr);
  if (!sws_) {
    blackOutside(slot, w8, h2, 0, 0);
    return false;
  }
  const uint8_t* src[4] = {pic.planes[0], pic.planes[1], pic.planes[2], nullptr};
  int src_stride[4] = {pic.linesize[0], pic.linesize[1], pic.linesize[2], 0};
  uint8_t* dst[4] = {slot->y, slot->u, slot->v, nullptr};
  int dst_stride[4] = {w8, w8 / 2, w8 / 2, 0};
  // sws_scale returns the height of the written slice, so any positive result counts as a copy.
  return sws_scale(sws_, src, src_stride, 0, ch, dst, dst_stride) > 0;
}

}  // namespace velk
