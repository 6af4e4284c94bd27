#include "platform/ui/label.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/painter.h"
#include "platform/ui/text_metrics.h"

namespace velk::platform::ui {

Label::Label(const Rect& frame) : View(frame) {
  setUserInteractionEnabled(false);
  setOpaque(false);
}

Size Label::sizeThatFits(Size size) const {
  return textMetrics().measure(text_, font_, lines_ == 1 ? 0 : size.width, lines_, break_mode_);
}

namespace {
// A line of the app's fonts is at most this many times the font size high (DejaVu Sans: 1.164).
constexpr float kLineHeightPerSize = 1.25f;
// Ink may reach this share of the font size past a line's box (stacked marks, a bold overhang).
constexpr float kInkMarginPerSize = 0.2f;
}  // namespace

Rect Label::drawingRect() const {
  const Rect b = bounds();
  if (text_.empty()) return b;
  const float size = font_.size;
  const float spill = std::max(0.0f, (size * kLineHeightPerSize - b.height()) / 2);
  float margin = size * kInkMarginPerSize;
  if (shadow_color_ && shadow_color_->a > 0)
    margin = std::max({margin, std::abs(shadow_offset_.width), std::abs(shadow_offset_.height)});
  // Below several lines the edge grows only to fit one whole line: lines past the last that fits
  // stay out of sight.
  const float below = lines_ == 1 ? spill + margin : spill;
  const float above = spill + margin;
  return Rect(b.x() - margin, b.y() - above, b.width() + 2 * margin, above + b.height() + below);
}

void Label::draw(Painter& painter, const Rect&) { drawTextInRect(painter, bounds()); }

void Label::drawTextInRect(Painter& painter, const Rect& rect) {
  if (text_.empty()) return;
  TextStyle style;
  style.font = font_;
  style.alignment = alignment_;
  style.numberOfLines = lines_;
  style.lineBreakMode = break_mode_;
  if (shadow_color_ && shadow_color_->a > 0) {
    style.color = *shadow_color_;
    painter.drawText(text_, rect.offsetBy(shadow_offset_.width, shadow_offset_.height), style);
  }
  style.color = (highlighted_ && highlighted_color_) ? *highlighted_color_ : color_;
  painter.drawText(text_, rect, style);
}

}  // namespace velk::platform::ui
