/*
 * Draws a spinner of twelve spokes whose opacity fades behind a leading spoke, which is chosen
 * from the main loop's clock. startAnimating and stopAnimating only set animating_ and visibility;
 * every draw reads the clock again.
 */
#include "platform/ui/activity_indicator.h"

#include <cmath>

#include "platform/core/runloop.h"
#include "platform/ui/painter.h"

namespace velk::platform::ui {

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : View(style == ActivityIndicatorStyle::WhiteLarge ? Rect(0, 0, 37, 37) : Rect(0, 0, 20, 20)),
      style_(style) {
  setOpaque(false);
  setUserInteractionEnabled(false);
  setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
  animating_ = true;
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  animating_ = false;
  if (hides_) setHidden(true);
}

void ActivityIndicatorView::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  const float r = std::min(b.width(), b.height()) / 2;
  const Color base = style_ == ActivityIndicatorStyle::Gray ? Color::gray() : Color::whiteColor();
  // Twelve spokes; the bright one moves a step every 83 ms while animating.
  const int lead = animating_ ? static_cast<int>((MainLoop::main().now() / 83) % 12) : 0;
  for (int i = 0; i < 12; ++i) {
    // Spoke 0 sits at -pi/2, and each next spoke is pi/6 further on.
    float a = static_cast<float>(i) * static_cast<float>(M_PI) / 6 - static_cast<float>(M_PI) / 2;
    // age counts the spokes behind the lead, so alpha falls from 1.0 at the lead to 0.23 eleven
    // spokes back.
    int age = (lead - i + 12) % 12;
    Color c = base.withAlpha(1.0f - age * 0.07f);
    Point p0{b.midX() + std::cos(a) * r * 0.45f, b.midY() + std::sin(a) * r * 0.45f};
    Point p1{b.midX() + std::cos(a) * r * 0.95f, b.midY() + std::sin(a) * r * 0.95f};
    painter.drawLine(p0, p1, c, std::max(1.5f, r * 0.16f));
  }
}

}  // namespace velk::platform::ui
