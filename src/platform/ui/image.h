// Pictures: premultiplied ARGB32 pixels (Cairo's layout), loaded from PNG files, made from RGBX
// buffers or drawn; an image may carry stretch caps, which keep its edges unscaled when drawn
// into a larger rectangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace velk::platform::ui {

// A pixel buffer: width x height pixels, premultiplied ARGB32 in native byte order (Cairo's
// CAIRO_FORMAT_ARGB32), rows of `stride` bytes.
struct Bitmap {
  int width = 0;
  int height = 0;
  int stride = 0;
  std::vector<uint8_t> pixels;

  Bitmap() = default;
  Bitmap(int w, int h);
  uint32_t pixel(int x, int y) const;
  // The pixel un-premultiplied.
  Color colorAt(int x, int y) const;
  // Writes a PNG file; false on failure.
  bool writePNG(const std::string& path) const;
  // Reads a PNG file; null on failure.
  static std::shared_ptr<Bitmap> readPNG(const std::string& path);
};

class Image {
 public:
  // Caps of a stretchable image: the left, top, right and bottom bands that are not stretched.
  struct Caps {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
  };

  explicit Image(std::shared_ptr<const Bitmap> bitmap, std::string name = {});

  // Loads a PNG file; null when it cannot be read.
  static std::shared_ptr<Image> fromFile(const std::string& path);
  // Makes an image from bytes R, G, B, X per pixel (the fourth byte ignored); the image holds
  // its own copy. Null for an empty or missing buffer.
  static std::shared_ptr<Image> fromRGBX(const uint8_t* data, int width, int height, int stride);
  // A plain image of one colour (placeholders, tests).
  static std::shared_ptr<Image> filled(int width, int height, Color color, std::string name = {});

  Size size() const;
  const std::string& name() const { return name_; }
  const Bitmap& bitmap() const { return *bitmap_; }
  const std::shared_ptr<const Bitmap>& bitmapPtr() const { return bitmap_; }
  const Caps& caps() const { return caps_; }
  float leftCapWidth() const { return caps_.left; }
  float topCapHeight() const { return caps_.top; }

  // The same pixels stretched between caps: left cap l and top cap t stay; the right cap is
  // width - l - 1 and the bottom cap height - t - 1, so one middle row and column stretch. A cap of
  // 0 stretches the whole image in that direction.
  std::shared_ptr<Image> stretchable(int left_cap, int top_cap) const;
  // The same pixels with explicit caps.
  std::shared_ptr<Image> resizable(const EdgeInsets& caps) const;

 private:
  std::shared_ptr<const Bitmap> bitmap_;
  std::string name_;
  Caps caps_;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace velk::platform::ui
