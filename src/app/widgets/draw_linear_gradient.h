// The free drawing helper the widgets share: a vertical two-colour gradient over a rectangle.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace velk::platform::ui {
class Painter;
}

namespace velk {

// Fills rect with a gradient from startColor at its top edge to endColor at its bottom edge,
// clipped to rect and not extended beyond it; the painter's state is left as it was.
void drawLinearGradient(platform::ui::Painter& painter, const platform::ui::Rect& rect,
                        const platform::ui::Color& startColor, const platform::ui::Color& endColor);

}  // namespace velk
