// A horizontal slider: a value between minimum and maximum, a thumb the finger drags, track images
// left (minimum side) and right of the thumb. Highlighted while dragged; value changes are sent
// while dragging when continuous, else once at release.
#pragma once

#include "platform/ui/control.h"

namespace velk::platform::ui {

class Slider : public Control {
 public:
  explicit Slider(const Rect& frame = Rect());

  float value() const { return value_; }
  // Sets the value (clamped to the range); sends nothing.
  void setValue(float v, bool animated = false);
  float minimumValue() const { return min_; }
  float maximumValue() const { return max_; }
  void setMinimumValue(float v);
  void setMaximumValue(float v);
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }

  void setMinimumTrackImage(ImagePtr image) { min_track_ = std::move(image); }
  void setMaximumTrackImage(ImagePtr image) { max_track_ = std::move(image); }
  void setThumbImage(ImagePtr image) { thumb_ = std::move(image); }
  const ImagePtr& minimumTrackImage() const { return min_track_; }
  const ImagePtr& maximumTrackImage() const { return max_track_; }
  const ImagePtr& thumbImage() const { return thumb_; }

  Size thumbSize() const;
  // The thumb's rectangle in the slider's coordinates for a value.
  Rect thumbRect(float value) const;
  // The value under an x coordinate of the thumb's centre.
  float valueForThumbCenterX(float x) const;

  void draw(Painter& painter, const Rect& rect) override;

 protected:
  bool beginTracking(const Touch& t) override;
  bool continueTracking(const Touch& t) override;
  void endTracking(const Touch& t) override;

 private:
  float value_ = 0, min_ = 0, max_ = 1;
  bool continuous_ = true;
  ImagePtr min_track_, max_track_, thumb_;
  float grab_offset_ = 0;  // finger x minus thumb centre when the drag began
  float value_at_begin_ = 0;
};

}  // namespace velk::platform::ui
