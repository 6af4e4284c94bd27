/*
 * Converts decoded libavcodec frames into bi-planar pixel buffers. YUV420P that is not tagged full
 * range and is kept at its own size takes a direct path: the luma is shared by cloning the frame's
 * references, or copied if cloning fails, and U and V rows are interleaved into the chroma plane.
 * Every other format or size goes through a swscale context that the converter caches across calls
 * and frees when it is destroyed.
 */
#include "platform/vt/nv12_converter.h"

#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace velk::platform::vt {
namespace {

// Rows are copied one at a time because both strides may be wider than the picture, and only
// luma.width bytes of each row are used.
void copyLuma(const AVFrame& frame, const CVPixelBuffer& out) {
  const auto& luma = out.plane(0);
  for (int y = 0; y < luma.height; ++y) {
    std::memcpy(luma.base + size_t(y) * luma.bytes_per_row,
                frame.data[0] + ptrdiff_t(y) * frame.linesize[0], size_t(luma.width));
  }
}

// The chroma plane is the rounded-up half of the picture: a 1921x1081 picture gives 961x541 pairs,
// so each output row holds 1922 bytes of alternating U and V.
void interleaveChroma(const AVFrame& frame, const CVPixelBuffer& out) {
  const auto& chroma = out.plane(1);
  // Local, non-aliasing pointers and bounds let the compiler vectorise the interleave.
  const int width = chroma.width;
  for (int y = 0; y < chroma.height; ++y) {
    const uint8_t* __restrict u = frame.data[1] + ptrdiff_t(y) * frame.linesize[1];
    const uint8_t* __restrict v = frame.data[2] + ptrdiff_t(y) * frame.linesize[2];
    uint8_t* __restrict dst = chroma.base + size_t(y) * chroma.bytes_per_row;
    for (int x = 0; x < width; ++x) {
      dst[2 * x] = u[x];
      dst[2 * x + 1] = v[x];
    }
  }
}

// swscale wants the full-range ("J") formats named as their plain forms plus a range flag.
AVPixelFormat plainFormat(AVPixelFormat format, bool* full_range) {
  *full_range = true;
  // The flag starts true so the J cases only choose the return value; the default case resets it
  // and passes every other format through unchanged.
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: *full_range = false; return format;
  }
}

}  // namespace

Nv12Converter::~Nv12Converter() { sws_freeContext(sws_); }

CVPixelBufferRef Nv12Converter::convert(const AVFrame& frame, OSType pixel_format, int width,
                                        int height) {
  // A frame with no size or no luma data yields null instead of a buffer.
  if (frame.width < 1 || frame.height < 1 || !frame.data[0]) return nullptr;
  if (width <= 0) width = frame.width;
  if (height <= 0) height = frame.height;
  const auto format = static_cast<AVPixelFormat>(frame.format);
  if (format == AV_PIX_FMT_YUV420P && frame.color_range != AVCOL_RANGE_JPEG &&
      width == frame.width && height == frame.height) {
    // The luma plane is the decoder's own (its pictures are not written once output): the
    // buffer keeps a reference to the frame instead of a copy.
    if (frame.buf[0] && frame.linesize[0] > 0) {
      // av_frame_clone takes new references to the frame's buffers, so the luma stays valid after
      // the decoder unrefs its own frame. The owner's deleter frees the clone together with the
      // pixel buffer's last owner.
      if (AVFrame* ref = av_frame_clone(&frame)) {
        std::shared_ptr<const void> owner(ref, [](const void* p) {
          auto* f = static_cast<AVFrame*>(const_cast<void*>(p));
          av_frame_free(&f);
        });
        auto out = CVPixelBuffer::createBiPlanarOverLuma(pixel_format, width, height, ref->data[0],
                                                         size_t(ref->linesize[0]), owner);
        if (!out) return nullptr;
        interleaveChroma(frame, *out);
        return out;
      }
    }
    auto out = CVPixelBuffer::createBiPlanar(pixel_format, width, height);
    if (!out) return nullptr;
    copyLuma(frame, *out);
    interleaveChroma(frame, *out);
    return out;
  }
  auto out = CVPixelBuffer::createBiPlanar(pixel_format, width, height);
  if (!out) return nullptr;
  bool full_range = false;
  const AVPixelFormat source = plainFormat(format, &full_range);
  full_range = full_range || frame.color_range == AVCOL_RANGE_JPEG;
  // The cached context is reused while the sizes and formats match; otherwise it is rebuilt, so
  // sws_ always fits the last conversion.
  sws_ = sws_getCachedContext(sws_, frame.width, frame.height, source, width, height,
                              AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws_) return nullptr;
  const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
  // The destination range argument is 0, so output is always video range. A brightness of 0 and a
  // contrast and saturation of 1 << 16 (1.0 in 16.16) leave the levels otherwise unchanged.
  sws_setColorspaceDetails(sws_, coefficients, full_range ? 1 : 0, coefficients, 0, 0, 1 << 16,
                           1 << 16);
  uint8_t* dst[4] = {out->plane(0).base, out->plane(1).base, nullptr, nullptr};
  const int dst_stride[4] = {int(out->plane(0).bytes_per_row), int(out->plane(1).bytes_per_row), 0,
                             0};
  // sws_scale returns the height it wrote; anything short of the full height releases the buffer
  // and returns null.
  if (sws_scale(sws_, frame.data, frame.linesize, 0, frame.height, dst, dst_stride) != height)
    return nullptr;
  return out;
}

}  // namespace velk::platform::vt
