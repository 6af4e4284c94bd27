/*
 * Draws a capsule track and, over it, a blue fill whose width is the clamped progress fraction of
 * the bounds.
 */
#include "platform/ui/progress_view.h"

#include <algorithm>

#include "platform/ui/painter.h"

namespace velk::platform::ui {

ProgressView::ProgressView(const Rect& frame) : View(frame) { setOpaque(false); }

void ProgressView::setProgress(float p) { progress_ = std::clamp(p, 0.0f, 1.0f); }

void ProgressView::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  const float r = b.height() / 2;
  painter.fillRoundedRect(b, r, Color::white(0.85f));
  // Both shapes use half the height as corner radius; at progress 0 the fill is zero wide.
  painter.fillRoundedRect(Rect(b.x(), b.y(), b.width() * progress_, b.height()), r, Color(0.16f, 0.45f, 0.95f, 1));
}

}  // namespace velk::platform::ui
