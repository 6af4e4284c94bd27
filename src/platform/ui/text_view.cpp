/*
 * Draws the whole text, wrapped at words with no line limit, inside the bounds inset 8 points on
 * each side, over the white background set at construction.
 */
#include "platform/ui/text_view.h"

#include "platform/ui/painter.h"

namespace velk::platform::ui {

TextView::TextView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

void TextView::draw(Painter& painter, const Rect&) {
  TextStyle style;
  style.font = font_;
  style.color = color_;
  style.alignment = alignment_;
  style.numberOfLines = 0;
  style.lineBreakMode = LineBreakMode::WordWrap;
  painter.drawText(text_, bounds().insetBy(8, 8), style, false);
}

}  // namespace velk::platform::ui
