// The upload progress bar: a stretchable track picture, and over it a stretchable fill picture
// as wide as the progress.
#pragma once

#include "platform/ui/progress_view.h"

namespace velk {

class CustomProgressView : public platform::ui::ProgressView {
 public:
  using ProgressView::ProgressView;

  // Where the fill goes for a progress in a drawing rectangle: one point in from the left and
  // top, floor(W * progress) wide where W is the width less 2 truncated to whole points, and 3
  // points shorter than the rectangle.
  static platform::ui::Rect fillRect(const platform::ui::Rect& rect, float progress);

  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;
};

}  // namespace velk
