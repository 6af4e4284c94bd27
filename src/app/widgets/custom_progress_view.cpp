/*
 * Draws the track picture over the whole rectangle, then the fill picture over the part fillRect
 * works out from the current progress.
 */
#include "app/widgets/custom_progress_view.h"

#include <cmath>

#include "platform/ui/image_store.h"
#include "platform/ui/painter.h"

namespace velk {

using namespace platform::ui;

Rect CustomProgressView::fillRect(const Rect& rect, float progress) {
  const float track_width = std::trunc(rect.width() - 2);
  // For a 102-wide rectangle the track is 100, so progress 0.355 gives a fill 35 wide.
  const float fill_width = std::floor(track_width * progress);
  return Rect(rect.x() + 1, rect.y() + 1, fill_width, rect.height() - 3);
}

void CustomProgressView::draw(Painter& painter, const Rect& rect) {
  if (ImagePtr track = imageNamed("progressbar.png"))
    painter.drawImage(*track->stretchable(4, 9), rect);
  const Rect fill = fillRect(rect, progress());
  // A fill with no width, as at progress 0, is not drawn.
  if (fill.width() <= 0 || fill.height() <= 0) return;
  if (ImagePtr image = imageNamed("progressbarfill.png"))
    painter.drawImage(*image->stretchable(3, 8), fill);
}

}  // namespace velk
