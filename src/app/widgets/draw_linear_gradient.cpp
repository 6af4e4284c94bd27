/*
 * The clip bounds the fill to rect, and the save and restore around it undo the clip.
 */
#include "app/widgets/draw_linear_gradient.h"

#include "platform/ui/painter.h"

namespace velk {

using platform::ui::GradientStop;
using platform::ui::Point;

void drawLinearGradient(platform::ui::Painter& painter, const platform::ui::Rect& rect,
                        const platform::ui::Color& startColor, const platform::ui::Color& endColor) {
  painter.save();
  painter.clipToRect(rect);
  // The axis runs down the middle; for a vertical gradient its x has no effect on the colours.
  painter.drawLinearGradient({GradientStop{startColor, 0}, GradientStop{endColor, 1}},
                             Point{rect.midX(), rect.minY()}, Point{rect.midX(), rect.maxY()}, false, false);
  painter.restore();
}

}  // namespace velk
