/*
 * Keeps a layer's point size, scale, opacity and drawable properties behind one mutex, so a layout
 * thread can set them while a drawing thread reads a consistent set; drawableSize turns points
 * into pixels.
 */
#include "platform/gl/layer.h"

#include <algorithm>
#include <cmath>

namespace velk::platform::gl {

void Layer::setBounds(float width_pt, float height_pt) {
  std::lock_guard lk(mutex_);
  // Negative bounds clamp to 0, so the drawable size is never negative.
  width_pt_ = std::max(0.0f, width_pt);
  height_pt_ = std::max(0.0f, height_pt);
}

void Layer::setContentsScale(float scale) {
  std::lock_guard lk(mutex_);
  // Zero or negative scales are ignored and the previous scale stays.
  if (scale > 0) scale_ = scale;
}

float Layer::contentsScale() const {
  std::lock_guard lk(mutex_);
  return scale_;
}

void Layer::setOpaque(bool opaque) {
  std::lock_guard lk(mutex_);
  opaque_ = opaque;
}

bool Layer::isOpaque() const {
  std::lock_guard lk(mutex_);
  return opaque_;
}

void Layer::setDrawableProperties(bool retainedBacking, ColorFormat colorFormat) {
  std::lock_guard lk(mutex_);
  retained_backing_ = retainedBacking;
  color_format_ = colorFormat;
}

bool Layer::retainedBacking() const {
  std::lock_guard lk(mutex_);
  return retained_backing_;
}

ColorFormat Layer::colorFormat() const {
  std::lock_guard lk(mutex_);
  return color_format_;
}

void Layer::drawableSize(int* width, int* height) const {
  // Rounds to nearest: 100.4 pt at scale 2 gives lround(200.8) = 201 pixels.
  std::lock_guard lk(mutex_);
  *width = int(std::lround(width_pt_ * scale_));
  *height = int(std::lround(height_pt_ * scale_));
}

}  // namespace velk::platform::gl
