/*
 * Maps the value linearly onto the distance the thumb's centre can travel, which starts and ends
 * half a thumb in from each edge, and maps x back to a value the same way. Tracking drags the
 * thumb from wherever the finger grabbed it, and draw splits the track at the thumb's centre.
 * setValue and the range setters clamp without sending; only the tracking methods send
 * ValueChanged.
 */
#include "platform/ui/slider.h"

#include <algorithm>

#include "platform/ui/painter.h"

namespace velk::platform::ui {

Slider::Slider(const Rect& frame) : Control(frame) { setOpaque(false); }

// When max is below min, the upper bound becomes min, so the value is pinned to min instead of
// clamping to an inverted range.
void Slider::setValue(float v, bool) { value_ = std::clamp(v, min_, std::max(min_, max_)); }

void Slider::setMinimumValue(float v) {
  min_ = v;
  setValue(value_);
}

void Slider::setMaximumValue(float v) {
  max_ = v;
  setValue(value_);
}

Size Slider::thumbSize() const { return thumb_ ? thumb_->size() : Size{23, 23}; }

Rect Slider::thumbRect(float value) const {
  Size t = thumbSize();
  float range = max_ - min_;
  // An empty or inverted range puts the thumb at the left end. With width 223, a thumb of 23,
  // range 0..1 and value 0.5, the centre is 11.5 + 0.5 * 200 = 111.5.
  float f = range > 0 ? (value - min_) / range : 0;
  float cx = t.width / 2 + f * (bounds().width() - t.width);
  return Rect(cx - t.width / 2, bounds().midY() - t.height / 2, t.width, t.height);
}

float Slider::valueForThumbCenterX(float x) const {
  Size t = thumbSize();
  float span = bounds().width() - t.width;
  // This is the inverse of thumbRect: with the same numbers, x = 111.5 gives f = 0.5, and any x
  // past the thumb's travel is clamped to the range.
  float f = span > 0 ? (x - t.width / 2) / span : 0;
  return std::clamp(min_ + f * (max_ - min_), min_, std::max(min_, max_));
}

bool Slider::beginTracking(const Touch& t) {
  Point p = t.locationInView(this);
  Rect thumb = thumbRect(value_);
  // The finger must land on the thumb (with some slop) to drag it.
  if (!thumb.insetBy(-10, -10).contains(p)) return false;
  // Remembering where on the thumb the finger landed stops the thumb from jumping to centre itself
  // under the finger when the drag starts.
  grab_offset_ = p.x - thumb.midX();
  value_at_begin_ = value_;
  return true;
}

bool Slider::continueTracking(const Touch& t) {
  float v = valueForThumbCenterX(t.locationInView(this).x - grab_offset_);
  if (v != value_) {
    value_ = v;
    if (continuous_) sendActions(kControlEventValueChanged);
  }
  return true;
}

void Slider::endTracking(const Touch& t) {
  // The release position is applied first, so a non-continuous slider compares the final value
  // with the value at the drag's start and sends at most one change.
  continueTracking(t);
  if (!continuous_ && value_ != value_at_begin_) sendActions(kControlEventValueChanged);
}

void Slider::draw(Painter& painter, const Rect&) {
  Rect thumb = thumbRect(value_);
  const Rect b = bounds();
  auto track = [&](const ImagePtr& img, float x0, float x1, Color fallback) {
    if (x1 <= x0) return;
    if (img) {
      float h = img->size().height;
      painter.drawImage(*img, Rect(x0, b.midY() - h / 2, x1 - x0, h));
    } else {
      painter.fillRoundedRect(Rect(x0, b.midY() - 4.5f, x1 - x0, 9), 4.5f, fallback);
    }
  };
  track(min_track_, 0, thumb.midX(), Color(0.16f, 0.45f, 0.95f, 1));
  track(max_track_, thumb.midX(), b.width(), Color::white(0.95f));
  if (thumb_) {
    painter.drawImage(*thumb_, thumb);
  } else {
    painter.save();
    painter.setShadow(Size{0, 1}, 2, Color(0, 0, 0, 0.5f));
    painter.fillEllipse(thumb, isHighlighted() ? Color::white(0.85f) : Color::whiteColor());
    painter.restore();
  }
}

}  // namespace velk::platform::ui
