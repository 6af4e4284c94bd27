#include "player/subtitle_label.h"

#include "platform/ui/painter.h"
#include "platform/ui/text_metrics.h"

namespace velk {

using platform::ui::Color;
using platform::ui::LineJoin;
using platform::ui::Painter;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::TextDrawingMode;

namespace {
// The measuring box's height: taller than any text a label shows.
constexpr float kMeasureHeight = 9999;
}  // namespace

void SubtitleLabel::fitTextAbove(float x, float width, float bottom_y) {
  const float height = platform::ui::sizeWithFont(text(), font(), Size{width, kMeasureHeight}, lineBreakMode()).height;
  setNumberOfLines(0);
  setFrame(Rect(x, bottom_y - height, width, height));
}

void SubtitleLabel::drawTextInRect(Painter& painter, const Rect& rect) {
  const Size shadow_offset = shadowOffset();
  const Color text_color = textColor();
  painter.save();
  painter.setLineWidth(static_cast<float>(borderSize_));
  painter.setLineJoin(LineJoin::Round);
  painter.setTextDrawingMode(TextDrawingMode::Stroke);
  if (!borderColor_) borderColor_ = Color::darkGray();
  setTextColor(*borderColor_);
  Label::drawTextInRect(painter, rect);
  painter.setTextDrawingMode(TextDrawingMode::Fill);
  setTextColor(text_color);
  setShadowOffset(Size{0, 0});
  Label::drawTextInRect(painter, rect);
  setShadowOffset(shadow_offset);
  painter.restore();
}

}  // namespace velk
