// Turns a decoded libavcodec picture into a bi-planar 4:2:0 pixel buffer of a given size.
#pragma once

#include "platform/vt/pixel_buffer.h"

struct AVFrame;
struct SwsContext;

namespace velk::platform::vt {

class Nv12Converter {
 public:
  Nv12Converter() = default;
  ~Nv12Converter();
  Nv12Converter(const Nv12Converter&) = delete;
  Nv12Converter& operator=(const Nv12Converter&) = delete;

  // A new buffer tagged pixel_format holding frame scaled to width x height (a width or height
  // of 0 or less keeps the frame's own). 8-bit 4:2:0 at its own size is copied exactly (chroma
  // interleaved); other formats and sizes go through swscale, which maps full range to video
  // range. Null when the frame cannot be converted.
  CVPixelBufferRef convert(const AVFrame& frame, OSType pixel_format, int width, int height);

 private:
  SwsContext* sws_ = nullptr;
};

}  // namespace velk::platform::vt
