/*
 * Rebuilds the bar's gradient stops whenever its colour list changes, and paints them across its
 * bounds. setColors asks for the redraw; draw only reads the stops that setColors built.
 */
#include "app/color_picker/gradient_view.h"

namespace velk {

using namespace platform::ui;

GradientView::GradientView(const Rect& frame) : View(frame) {}

void GradientView::setColors(const std::vector<Color>& colors) {
  if (colors == colors_ || colors.size() < 2) return;
  colors_ = colors;
  gradient_.clear();
  // At least two colours get this far, so there is no division by zero: three colours get stops at
  // 0, 0.5 and 1.
  const float last = static_cast<float>(colors.size() - 1);
  for (size_t i = 0; i < colors.size(); ++i)
    gradient_.push_back(GradientStop{colors[i].withAlpha(1.0f), static_cast<float>(i) / last});
  setNeedsDisplay();
}

void GradientView::draw(Painter& painter, const Rect& rect) {
  View::draw(painter, rect);
  if (gradient_.empty()) return;
  painter.save();
  painter.clipToRect(bounds());
  // Both points lie on the top edge, so the colour changes only from left to right and each column
  // is one colour.
  painter.drawLinearGradient(gradient_, Point{bounds().minX(), bounds().minY()}, Point{bounds().maxX(), bounds().minY()},
                             false, false);
  painter.restore();
}

}  // namespace velk
