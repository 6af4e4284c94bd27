// A horizontal gradient bar: its colours evenly spaced from the left edge to the right edge
// (the colour picker's brightness bar).
#pragma once

#include <vector>

#include "platform/ui/painter.h"
#include "platform/ui/view.h"

namespace velk {

class GradientView : public platform::ui::View {
 public:
  explicit GradientView(const platform::ui::Rect& frame = platform::ui::Rect());

  const std::vector<platform::ui::Color>& colors() const { return colors_; }
  // Takes the list unless it is the one held already or has fewer than two colours; the
  // gradient uses each colour's red, green and blue with full alpha.
  void setColors(const std::vector<platform::ui::Color>& colors);
  // The stops of the gradient drawn.
  const std::vector<platform::ui::GradientStop>& gradient() const { return gradient_; }

  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;

 private:
  std::vector<platform::ui::Color> colors_;
  std::vector<platform::ui::GradientStop> gradient_;
};

}  // namespace velk
