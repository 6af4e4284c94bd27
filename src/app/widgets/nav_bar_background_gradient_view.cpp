/*
 * Paints the navigation bar gradient from five fixed stops, clipped to the view's bounds with
 * width and height rounded to whole points.
 */
#include "app/widgets/nav_bar_background_gradient_view.h"

#include <cmath>

namespace velk {

using namespace platform::ui;

const std::vector<GradientStop>& NavBarBackgroundGradientView::stops() {
  // Built on the first call and shared after; the list is not in location order.
  static const std::vector<GradientStop> s{
      {Color(0.351f, 0.444f, 0.573f, 1), 0.0f},   {Color(0.620f, 0.676f, 0.754f, 1), 1.0f},
      {Color(0.563f, 0.627f, 0.713f, 1), 0.743f}, {Color(0.479f, 0.553f, 0.660f, 1), 0.498f},
      {Color(0.430f, 0.510f, 0.630f, 1), 0.465f},
  };
  return s;
}

void NavBarBackgroundGradientView::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  // Only the size is rounded: 320.4 by 43.6 becomes 320 by 44, and the origin stays.
  const Rect area(b.x(), b.y(), std::round(b.width()), std::round(b.height()));
  painter.save();
  painter.clipToRect(area);
  // From the bottom edge (location 0) up to the top (location 1), painted beyond both ends.
  painter.drawLinearGradient(stops(), Point{100, area.height()}, Point{100, 0}, true, true);
  painter.restore();
}

}  // namespace velk
