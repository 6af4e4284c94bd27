/*
 * Implements a one-line editable field whose editing state follows first-responder status. A touch
 * that ends inside makes it first responder, the delegate may refuse to begin or end, and each
 * change toggles editing_ and sends EditingDidBegin or EditingDidEnd. Keyboard input arrives
 * through insertText, deleteBackward and pressReturn. The first two funnel into replace, which
 * acts only while editing, asks the delegate, edits the text, then sends EditingChanged and posts
 * the text-change notification. draw paints the border, then the placeholder or the text (masked
 * when secure), and while editing adds a caret at the text's end.
 */
#include "platform/ui/text_field.h"

#include <algorithm>
#include <cctype>

#include "platform/ui/notification_center.h"
#include "platform/ui/painter.h"
#include "platform/ui/text_metrics.h"

namespace velk::platform::ui {

namespace {
constexpr float kCaretWidth = 2;
}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) { setOpaque(false); }

// A field that is already first responder answers true without asking the delegate again. A
// disabled field, or a delegate that refuses, answers false before the responder base is reached.
bool TextField::becomeFirstResponder() {
  if (isFirstResponder()) return true;
  if (!canBecomeFirstResponder()) return false;
  if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
  return Responder::becomeFirstResponder();
}

// With no delegate, the field always lets go of first responder.
bool TextField::shouldResignFirstResponder() {
  return !delegate_ || delegate_->textFieldShouldEndEditing(*this);
}

void TextField::didBecomeFirstResponder() {
  // editing_ is set before the actions and delegate call, so their handlers already see
  // isEditing() true and typing is accepted.
  editing_ = true;
  setNeedsDisplay();  // the caret
  sendActions(kControlEventEditingDidBegin);
  if (delegate_) delegate_->textFieldDidBeginEditing(*this);
}

void TextField::didResignFirstResponder() {
  editing_ = false;
  setNeedsDisplay();
  sendActions(kControlEventEditingDidEnd);
  if (delegate_) delegate_->textFieldDidEndEditing(*this);
}

// Only a touch lifted inside the field starts editing; a finger that slides out before lifting
// does nothing.
void TextField::endTracking(const Touch& t) {
  if (touchIsInside(t)) becomeFirstResponder();
}

void TextField::replace(size_t location, size_t length, const std::string& replacement) {
  if (!editing_) return;
  // The range is clamped into the text. On a 5-byte text, location 9 becomes 5; location 4 with
  // length 3 keeps length 1.
  if (location > text_.size()) location = text_.size();
  if (length > text_.size() - location) length = text_.size() - location;
  // A refused edit leaves the text unchanged and sends no event.
  if (delegate_ && !delegate_->textFieldShouldChangeCharacters(*this, location, length, replacement)) return;
  text_.replace(location, length, replacement);
  setNeedsDisplay();
  // Holds a strong reference while actions and the notification run, so the field stays alive even
  // if a handler drops the last other owner.
  std::shared_ptr<Responder> keep = weak_from_this().lock();
  sendActions(kControlEventEditingChanged);
  NotificationCenter::defaultCenter().post(kTextDidChangeNotification, this, static_cast<TextField*>(this));
}

void TextField::insertText(const std::string& text) {
  std::string s = text;
  // Upper-cases single bytes only, so ASCII letters change and multi-byte characters pass through.
  // Typed text always goes to the end.
  if (autocap_ == AutocapitalizationType::AllCharacters)
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  replace(text_.size(), 0, s);
}

// Steps back over continuation bytes (10xxxxxx) to the start of the last code point. For "aé"
// (bytes 61 C3 A9), start moves from 2 to 1 and two bytes go. Empty text is left alone.
void TextField::deleteBackward() {
  if (text_.empty()) return;
  // Remove the last code point (UTF-8 continuation bytes go with it).
  size_t start = text_.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text_[start]) & 0xC0) == 0x80) --start;
  replace(start, text_.size() - start, "");
}

void TextField::pressReturn() {
  if (!editing_) return;
  // The delegate is told first; whatever it answers, EditingDidEndOnExit follows, and the field
  // stays first responder here.
  std::shared_ptr<Responder> keep = weak_from_this().lock();
  if (delegate_) delegate_->textFieldShouldReturn(*this);
  sendActions(kControlEventEditingDidEndOnExit);
}

void TextField::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  switch (border_) {
    case TextBorderStyle::None: break;
    case TextBorderStyle::Line: painter.strokeRect(b.insetBy(0.5f, 0.5f), Color::black(), 1); break;
    case TextBorderStyle::Bezel: painter.strokeRect(b.insetBy(0.5f, 0.5f), Color::gray(), 1); break;
    case TextBorderStyle::RoundedRect:
      painter.fillRoundedRect(b, 6, Color::whiteColor());
      painter.strokeRoundedRect(b.insetBy(0.5f, 0.5f), 6, Color::gray(), 1);
      break;
  }
  // Any border insets the text 6 points from each side; with no border the text uses the full
  // width.
  Rect r = b.insetBy(border_ == TextBorderStyle::None ? 0 : 6, 0);
  TextStyle style;
  style.font = font_;
  style.alignment = alignment_;
  style.lineBreakMode = LineBreakMode::Clip;
  std::string shown = text_;
  // Secure entry draws one mask character per code point, counting every byte that is not a
  // continuation byte.
  if (secure_) {
    shown.clear();
    for (char c : text_)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) shown += "\u25CF";
  }
  // The placeholder shows only when nothing is shown and the field is not editing; an empty field
  // being edited shows just the caret.
  if (shown.empty() && !editing_) {
    style.color = Color::white(0.7f);
    painter.drawText(placeholder_, r, style);
    return;
  }
  style.color = color_;
  if (!editing_) {
    painter.drawText(shown, r, style);
    return;
  }
  // While editing, the caret follows the text's end (typing always adds there): a text wider than
  // the field moves left so that its end and the caret stay in sight.
  const float width = textMetrics().measure(shown, font_, 0, 1, LineBreakMode::Clip).width;
  const float height = std::min(textMetrics().lineHeight(font_), r.height());
  float caret_x;
  // For overflowing text, the end is pinned to the caret. With r.x 6, width 100 and text 150 wide,
  // the caret sits at 104 and the text runs from -46 to 104, clipped to r, so its last 98 points
  // show.
  if (width > r.width() - kCaretWidth) {
    caret_x = r.maxX() - kCaretWidth;
    style.alignment = TextAlignment::Left;
    painter.save();
    painter.clipToRect(r);
    painter.drawText(shown, Rect(caret_x - width, r.y(), width, r.height()), style);
    painter.restore();
  } else {
    painter.drawText(shown, r, style);
    caret_x = r.x() + width;
    if (alignment_ == TextAlignment::Center) caret_x = r.midX() + width / 2;
    else if (alignment_ == TextAlignment::Right) caret_x = r.maxX() - kCaretWidth;
    // The clamp keeps the caret inside r even when r is narrower than the caret.
    caret_x = std::clamp(caret_x, r.x(), std::max(r.x(), r.maxX() - kCaretWidth));
  }
  // The caret is as tall as one line (no taller than r) and is centred vertically in r.
  painter.fillRect(Rect(caret_x, r.y() + (r.height() - height) / 2, kCaretWidth, height), color_);
}

}  // namespace velk::platform::ui
