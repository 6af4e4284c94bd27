/*
 * Paints the bar's picture stretched over the frame's full size; without the picture nothing is
 * drawn.
 */
#include "app/widgets/custom_navigation_bar.h"

#include "platform/ui/image_store.h"
#include "platform/ui/painter.h"

namespace velk {

using namespace platform::ui;

void CustomNavigationBar::draw(Painter& painter, const Rect&) {
  if (ImagePtr image = imageNamed("Bgtop.png"))
    painter.drawImage(*image, Rect(0, 0, frame().width(), frame().height()));
}

}  // namespace velk
