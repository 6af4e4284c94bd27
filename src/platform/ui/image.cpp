/*
 * Implements Bitmap and Image on top of Cairo. Bitmap keeps premultiplied ARGB32 rows laid out by
 * Cairo's stride; it reads and writes PNG files through Cairo surfaces that wrap its buffer, and
 * turns pixels back into straight colours. Image wraps a shared bitmap with a name and stretch
 * caps. stretchable and resizable return new Images that share the same bitmap and differ only in
 * their caps.
 */
#include "platform/ui/image.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace velk::platform::ui {

// Negative sizes clamp to 0. Cairo may pad rows beyond width * 4, so all addressing goes through
// stride. The buffer starts zeroed, which is fully transparent.
Bitmap::Bitmap(int w, int h)
    : width(std::max(w, 0)), height(std::max(h, 0)),
      stride(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, std::max(w, 0))),
      pixels(static_cast<size_t>(stride) * std::max(h, 0), 0) {}

uint32_t Bitmap::pixel(int x, int y) const {
  // Coordinates outside the bitmap read as 0, transparent black.
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  uint32_t v;
  std::memcpy(&v, pixels.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
  return v;
}

Color Bitmap::colorAt(int x, int y) const {
  uint32_t v = pixel(x, y);
  // Un-premultiplying divides each channel by alpha. A pixel with alpha 128 and red 64 gives a ≈
  // 0.502 and red ≈ 0.5; the min clamps rounding that would exceed 1.
  float a = ((v >> 24) & 0xff) / 255.0f;
  // Zero alpha returns clear at once, avoiding a division by zero.
  if (a <= 0) return Color::clear();
  auto ch = [&](int shift) { return std::min(1.0f, ((v >> shift) & 0xff) / 255.0f / a); };
  return Color(ch(16), ch(8), ch(0), a);
}

bool Bitmap::writePNG(const std::string& path) const {
  if (width <= 0 || height <= 0) return false;
  // The surface borrows the bitmap's buffer without copying it, and is destroyed right after the
  // write.
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      const_cast<uint8_t*>(pixels.data()), CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return st == CAIRO_STATUS_SUCCESS;
}

std::shared_ptr<Bitmap> Bitmap::readPNG(const std::string& path) {
  cairo_surface_t* src = cairo_image_surface_create_from_png(path.c_str());
  // On failure Cairo returns an error surface rather than null, which still has to be destroyed.
  if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(src);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  auto bmp = std::make_shared<Bitmap>(w, h);
  // Paint through Cairo so every PNG kind (grey, RGB, palette) ends up as ARGB32.
  cairo_surface_t* dst = cairo_image_surface_create_for_data(bmp->pixels.data(), CAIRO_FORMAT_ARGB32,
                                                             w, h, bmp->stride);
  cairo_t* cr = cairo_create(dst);
  cairo_set_source_surface(cr, src, 0, 0);
  // SOURCE replaces the destination pixels instead of compositing over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Flushing before destroying makes sure Cairo's drawing has landed in bmp->pixels.
  cairo_surface_flush(dst);
  cairo_surface_destroy(dst);
  cairo_surface_destroy(src);
  return bmp;
}

Image::Image(std::shared_ptr<const Bitmap> bitmap, std::string name)
    : bitmap_(bitmap ? std::move(bitmap) : std::make_shared<Bitmap>()), name_(std::move(name)) {}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
  auto bmp = Bitmap::readPNG(path);
  if (!bmp) return nullptr;
  // The name is the text after the last '/', or the whole path when there is none (npos + 1 wraps
  // to 0). For example, "assets/icon.png" gives "icon.png".
  std::string name = path.substr(path.find_last_of('/') + 1);
  return std::make_shared<Image>(std::move(bmp), name);
}

std::shared_ptr<Image> Image::fromRGBX(const uint8_t* data, int width, int height, int stride) {
  // Each source row must hold at least four bytes per pixel.
  if (!data || width <= 0 || height <= 0 || stride < width * 4) return nullptr;
  auto bmp = std::make_shared<Bitmap>(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = data + static_cast<size_t>(y) * stride;
    uint8_t* d = bmp->pixels.data() + static_cast<size_t>(y) * bmp->stride;
    for (int x = 0; x < width; ++x) {
      // Alpha is forced to 0xff, so the pixels are opaque and need no premultiplying. Bytes R, G
      // and B are packed into the native ARGB32 word.
      uint32_t v = 0xff000000u | (uint32_t(s[4 * x]) << 16) | (uint32_t(s[4 * x + 1]) << 8) | s[4 * x + 2];
      std::memcpy(d + 4 * x, &v, 4);
    }
  }
  return std::make_shared<Image>(std::move(bmp));
}

std::shared_ptr<Image> Image::filled(int width, int height, Color c, std::string name) {
  auto bmp = std::make_shared<Bitmap>(width, height);
  // Each channel is premultiplied by alpha, clamped and rounded. Color(1, 0, 0, 0.5) gives alpha
  // 128 and red 0.5 * 255 + 0.5 = 128.
  auto q = [&](float v) { return static_cast<uint32_t>(std::clamp(v * c.a, 0.0f, 1.0f) * 255 + 0.5f); };
  uint32_t v = (static_cast<uint32_t>(std::clamp(c.a, 0.0f, 1.0f) * 255 + 0.5f) << 24) | (q(c.r) << 16) |
               (q(c.g) << 8) | q(c.b);
  // The loops use the bitmap's clamped size, so a negative width or height fills nothing.
  for (int y = 0; y < bmp->height; ++y)
    for (int x = 0; x < bmp->width; ++x)
      std::memcpy(bmp->pixels.data() + static_cast<size_t>(y) * bmp->stride + 4 * x, &v, 4);
  return std::make_shared<Image>(std::move(bmp), std::move(name));
}

Size Image::size() const {
  return Size{static_cast<float>(bitmap_->width), static_cast<float>(bitmap_->height)};
}

std::shared_ptr<Image> Image::stretchable(int left_cap, int top_cap) const {
  auto img = std::make_shared<Image>(bitmap_, name_);
  const int w = bitmap_->width, h = bitmap_->height;
  // The cap is clamped to width - 1 so at least one column is left to stretch; a width of 0 clamps
  // it to 0.
  left_cap = std::clamp(left_cap, 0, std::max(0, w - 1));
  top_cap = std::clamp(top_cap, 0, std::max(0, h - 1));
  img->caps_.left = static_cast<float>(left_cap);
  // With width 20 and left cap 9, the right cap is 10 and column 9 alone stretches. A left cap of
  // 0 leaves the right cap at 0, so the whole width stretches.
  img->caps_.right = left_cap > 0 ? static_cast<float>(w - left_cap - 1) : 0;
  img->caps_.top = static_cast<float>(top_cap);
  img->caps_.bottom = top_cap > 0 ? static_cast<float>(h - top_cap - 1) : 0;
  return img;
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& caps) const {
  auto img = std::make_shared<Image>(bitmap_, name_);
  // Negative insets become 0, so a cap band never has a negative size.
  img->caps_ = Caps{std::max(0.0f, caps.left), std::max(0.0f, caps.top), std::max(0.0f, caps.right),
                    std::max(0.0f, caps.bottom)};
  return img;
}

}  // namespace velk::platform::ui
