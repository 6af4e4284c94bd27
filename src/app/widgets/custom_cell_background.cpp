/*
 * Makes the cell background a see-through view and paints it with one grey through the shared
 * gradient helper.
 */
#include "app/widgets/custom_cell_background.h"

#include "app/widgets/draw_linear_gradient.h"

namespace velk {

using namespace platform::ui;

CustomCellBackground::CustomCellBackground(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
}

void CustomCellBackground::draw(Painter& painter, const Rect&) {
  const Color grey = Color::grey255(50);
  // The same colour at both ends makes the gradient a flat fill.
  drawLinearGradient(painter, bounds(), grey, grey);
}

}  // namespace velk
