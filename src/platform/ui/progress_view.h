// A progress bar showing a fraction 0..1.
#pragma once

#include "platform/ui/view.h"

namespace velk::platform::ui {

class ProgressView : public View {
 public:
  explicit ProgressView(const Rect& frame = Rect(0, 0, 150, 9));

  float progress() const { return progress_; }
  // Clamped to 0..1.
  void setProgress(float p);

  void draw(Painter& painter, const Rect& rect) override;

 private:
  float progress_ = 0;
};

}  // namespace velk::platform::ui
