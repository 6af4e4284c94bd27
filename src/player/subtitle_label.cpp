/*
 * Measures the label's wrapped text and places it in a vertical room, shrinking the font a point
 * at a time when the text is too tall. fitTextAbove stores a Fit and calls placeFitted, and
 * layoutSubviews repeats that fit for the new size. Drawing paints an outline pass, then a fill
 * pass.
 */
#include "player/subtitle_label.h"

#include <algorithm>

#include "platform/ui/painter.h"
#include "platform/ui/text_metrics.h"

namespace velk {

using platform::ui::Color;
using platform::ui::Font;
using platform::ui::LineJoin;
using platform::ui::Painter;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::TextDrawingMode;

namespace {
// The measuring box's height: taller than any text a label shows.
constexpr float kMeasureHeight = 9999;
}  // namespace

void SubtitleLabel::fitTextAbove(float x, float width, float bottom_y, float top_y) {
  Fit fit{font(), top_y, bottom_y, std::nullopt};
  // Without a superview no margin is kept, so later layouts reuse bottom_y as given.
  if (const View* parent = superview()) fit.bottom_margin = parent->bounds().height() - bottom_y;
  fit_ = fit;
  placeFitted(x, width, bottom_y);
}

void SubtitleLabel::placeFitted(float x, float width, float bottom_y) {
  auto measure = [&](const Font& f) {
    return platform::ui::sizeWithFont(text(), f, Size{width, kMeasureHeight}, lineBreakMode()).height;
  };
  // The sizes are whole points; a cue that fits keeps the font it was given.
  Font f = fit_->font;
  float height = measure(f);
  const float room = bottom_y - fit_->top_y;
  while (height > room && f.size > kMinFitFontSize) {
    // The max stops a fractional size below the minimum: 10.5 goes to 10, not 9.5.
    f.size = std::max(kMinFitFontSize, f.size - 1);
    height = measure(f);
  }
  setFont(f);
  setNumberOfLines(0);
  setFrame(Rect(x, std::max(bottom_y - height, fit_->top_y), width, height));
}

void SubtitleLabel::layoutSubviews() {
  Label::layoutSubviews();
  if (!fit_) return;
  // The size changed (the superview's autoresizing): fit the text to the new width.
  const View* parent = superview();
  // Example: a superview 400 high and bottom_y 380 give a margin of 20; at a new height of 300 the
  // bottom becomes 280.
  const float bottom = parent && fit_->bottom_margin ? parent->bounds().height() - *fit_->bottom_margin : fit_->bottom_y;
  const Rect f = frame();
  placeFitted(f.x(), f.width(), bottom);
}

void SubtitleLabel::drawTextInRect(Painter& painter, const Rect& rect) {
  const Size shadow_offset = shadowOffset();
  const Color text_color = textColor();
  painter.save();
  painter.setLineWidth(static_cast<float>(borderSize_));
  painter.setLineJoin(LineJoin::Round);
  painter.setTextDrawingMode(TextDrawingMode::Stroke);
  if (!borderColor_) borderColor_ = Color::darkGray();
  // The stroke uses the label's text colour, so the outline colour stands in for it until the fill
  // pass.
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
