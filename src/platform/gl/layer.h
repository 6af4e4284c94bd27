// The drawable layer of a GL view: its size in points, its scale, and its drawable properties.
// renderbufferStorage sizes the view's colour renderbuffer from it.
#pragma once

#include <mutex>

namespace velk::platform::gl {

enum class ColorFormat { RGBA8, RGB565 };

class Layer {
 public:
  // The view's bounds in points; the drawable has bounds x contentsScale pixels.
  void setBounds(float width_pt, float height_pt);
  void setContentsScale(float scale);
  float contentsScale() const;
  void setOpaque(bool opaque);
  bool isOpaque() const;
  void setDrawableProperties(bool retainedBacking, ColorFormat colorFormat);
  bool retainedBacking() const;
  ColorFormat colorFormat() const;

  // The drawable's size in pixels (0 until bounds are set).
  void drawableSize(int* width, int* height) const;

 private:
  mutable std::mutex mutex_;  // guards the fields below (layout on the main thread, draws elsewhere)
  float width_pt_ = 0;
  float height_pt_ = 0;
  float scale_ = 1;
  bool opaque_ = false;
  bool retained_backing_ = false;
  ColorFormat color_format_ = ColorFormat::RGBA8;
};

}  // namespace velk::platform::gl
