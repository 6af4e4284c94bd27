#include "platform/ui/label.h"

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
