/*
 * Sets up a see-through, rounded, bordered button whose draw paints a dark vertical gradient under
 * the button's usual drawing.
 */
#include "app/shell/gradient_button.h"

#include "app/widgets/draw_linear_gradient.h"
#include "platform/ui/painter.h"

namespace velk {

using namespace platform::ui;

namespace {
const Color kTop = Color::grey255(90, 0.85f);
const Color kBottom = Color::grey255(20, 0.85f);
const Color kBorder = Color::grey255(160, 0.9f);
constexpr float kCornerRadius_pt = 12;
}  // namespace

GradientButton::GradientButton(const Rect& frame) : Button(frame) {
  setOpaque(false);
  layer().cornerRadius = kCornerRadius_pt;
  layer().borderWidth = 1;
  layer().borderColor = kBorder;
  // Clipping to the bounds trims the square gradient to the rounded corners.
  layer().masksToBounds = true;
}

void GradientButton::draw(Painter& painter, const Rect& rect) {
  // The gradient fills the whole bounds, not just the dirty rect, and comes first so the base
  // drawing (title, highlighted image) lands on top of it.
  drawLinearGradient(painter, bounds(), kTop, kBottom);
  Button::draw(painter, rect);
}

}  // namespace velk
