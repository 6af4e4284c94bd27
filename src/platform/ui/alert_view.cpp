/*
 * Builds an alert view whose title and message labels, optional text fields and buttons are laid
 * out as subviews of one rounded panel. Button titles are kept in titles_, and buttons_ is rebuilt
 * from them whenever a title is added, so each button's tap action captures its own index.
 * layoutSubviews first resizes the panel to fit its content, then stacks everything from the top,
 * and asks the overlay to re-place the panel. A tap passes the index to the delegate and then
 * dismisses the alert, unless the delegate showed the alert again during that call.
 */
#include "platform/ui/alert_view.h"

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/modal_overlay.h"
#include "platform/ui/painter.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"

namespace velk::platform::ui {

namespace {
// Panel width in points; every row inside it is kWidth - 2 * kMargin = 260 wide.
constexpr float kWidth = 284;
constexpr float kMargin = 12;
// Each button row takes this height plus an 8-point gap.
constexpr float kButtonHeight = 43;
// Each text field row takes 29 points: a 25-point field plus 4 points of spacing.
constexpr float kFieldHeight = 29;
}  // namespace

// The initial height of 120 is only a placeholder; resize() replaces it during the first layout.
AlertView::AlertView(const std::string& title, const std::string& message, AlertViewDelegate* delegate,
                     const std::string& cancel_title, const std::vector<std::string>& other_titles)
    : View(Rect(0, 0, kWidth, 120)), title_(title), message_(message), delegate_(delegate) {
  // The panel is not opaque because draw() paints a rounded, shadowed shape that leaves the
  // corners clear.
  setOpaque(false);
  title_label_ = std::make_shared<Label>();
  title_label_->setFont(Font::boldSystem(17));
  title_label_->setTextColor(Color::whiteColor());
  title_label_->setTextAlignment(TextAlignment::Center);
  // Setting lines to 0 lets the label wrap over as many lines as it needs, matching the WordWrap
  // measurement in resize().
  title_label_->setNumberOfLines(0);
  title_label_->setLineBreakMode(LineBreakMode::WordWrap);
  message_label_ = std::make_shared<Label>();
  message_label_->setFont(Font::system(15));
  message_label_->setTextColor(Color::whiteColor());
  message_label_->setTextAlignment(TextAlignment::Center);
  message_label_->setNumberOfLines(0);
  message_label_->setLineBreakMode(LineBreakMode::WordWrap);
  addSubview(title_label_);
  addSubview(message_label_);
  // An empty cancel title means the alert has no cancel button, and cancel_index_ stays -1.
  if (!cancel_title.empty()) {
    titles_.push_back(cancel_title);
    cancel_index_ = 0;
  }
  for (const auto& t : other_titles) titles_.push_back(t);
  // The buttons are built only after cancel_index_ is known, because the cancel button gets the
  // regular font and the other buttons get bold.
  rebuildButtons();
}

void AlertView::setAlertViewStyle(AlertViewStyle s) {
  style_ = s;
  // Any fields from an earlier style are removed from the view first, so calling this twice never
  // doubles the fields.
  for (auto& f : fields_) f->removeFromSuperview();
  fields_.clear();
  // Default style gives 0 fields, LoginAndPasswordInput gives 2, and the two other styles give 1.
  int count = s == AlertViewStyle::Default ? 0 : s == AlertViewStyle::LoginAndPasswordInput ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    auto f = std::make_shared<TextField>(Rect(0, 0, kWidth - 2 * kMargin, kFieldHeight - 4));
    f->setBorderStyle(TextBorderStyle::RoundedRect);
    f->setFont(Font::system(15));
    // Only the field of SecureTextInput, or the second (password) field of LoginAndPasswordInput,
    // hides its text.
    f->setSecureTextEntry(s == AlertViewStyle::SecureTextInput || (s == AlertViewStyle::LoginAndPasswordInput && i == 1));
    fields_.push_back(f);
    addSubview(f);
  }
  setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int index) const {
  return index >= 0 && static_cast<size_t>(index) < fields_.size() ? fields_[index].get() : nullptr;
}

// Returns the new button's index. With a cancel button and no others, the first added button gets
// index 1.
int AlertView::addButtonWithTitle(const std::string& title) {
  titles_.push_back(title);
  rebuildButtons();
  return static_cast<int>(titles_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
  return index >= 0 && static_cast<size_t>(index) < titles_.size() ? titles_[index] : std::string();
}

void AlertView::rebuildButtons() {
  // Every button is recreated, because each tap action captures the index of its button.
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(titles_[i]);
    b->titleLabel().setFont(static_cast<int>(i) == cancel_index_ ? Font::system(17) : Font::boldSystem(17));
    b->setBackgroundColor(Color(1, 1, 1, 0.18f));
    b->layer().cornerRadius = 6;
    b->layer().borderWidth = 1;
    b->layer().borderColor = Color(0, 0, 0, 0.4f);
    const int index = static_cast<int>(i);
    // The action captures a raw this. The buttons are subviews of the alert and are replaced on
    // every rebuild.
    b->addAction(kControlEventTouchUpInside, [this, index](Control&) { tapButton(index); });
    buttons_.push_back(b);
    addSubview(b);
  }
  setNeedsLayout();
}

// Computes the same vertical stack that layoutSubviews places. Example: a one-line title 20 high,
// no message, no fields and two buttons gives 12 + 26 + 51 + 12 = 101.
void AlertView::resize() {
  const float inner = kWidth - 2 * kMargin;
  TextMetrics& m = textMetrics();
  float h = kMargin;
  if (!title_.empty()) h += m.measure(title_, title_label_->font(), inner, 0, LineBreakMode::WordWrap).height + 6;
  if (!message_.empty()) h += m.measure(message_, message_label_->font(), inner, 0, LineBreakMode::WordWrap).height + 6;
  h += fields_.size() * kFieldHeight;
  const size_t n = buttons_.size();
  // Two buttons share one row, so only one row is counted. After the last row, 8 is removed for
  // the trailing gap and 8 is added back for the gap layoutSubviews leaves above the buttons.
  h += (n == 2 ? 1 : n) * (kButtonHeight + 8) + kMargin - 8 + 8;
  Rect b = bounds();
  // setBounds is called only when the size actually changed, which avoids a needless update on
  // every layout pass.
  if (b.height() != h || b.width() != kWidth) setBounds(Rect(b.origin, Size{kWidth, h}));
}

void AlertView::layoutSubviews() {
  // The panel is resized before anything is placed, so the frames below fit inside the new bounds.
  resize();
  const float inner = kWidth - 2 * kMargin;
  TextMetrics& m = textMetrics();
  float y = kMargin;
  title_label_->setText(title_);
  message_label_->setText(message_);
  if (!title_.empty()) {
    float th = m.measure(title_, title_label_->font(), inner, 0, LineBreakMode::WordWrap).height;
    title_label_->setFrame(Rect(kMargin, y, inner, th));
    y += th + 6;
  }
  title_label_->setHidden(title_.empty());
  if (!message_.empty()) {
    float mh = m.measure(message_, message_label_->font(), inner, 0, LineBreakMode::WordWrap).height;
    message_label_->setFrame(Rect(kMargin, y, inner, mh));
    y += mh + 6;
  }
  message_label_->setHidden(message_.empty());
  for (auto& f : fields_) {
    f->setFrame(Rect(kMargin, y, inner, kFieldHeight - 4));
    y += kFieldHeight;
  }
  // This is the 8-point gap above the buttons that resize() accounts for.
  y += 8;
  // With exactly two buttons they sit side by side, each (260 - 8) / 2 = 126 wide, in index order.
  if (buttons_.size() == 2) {
    float w = (inner - 8) / 2;
    buttons_[0]->setFrame(Rect(kMargin, y, w, kButtonHeight));
    buttons_[1]->setFrame(Rect(kMargin + w + 8, y, w, kButtonHeight));
  } else {
    // Stacked, the cancel button last.
    std::vector<size_t> order;
    for (size_t i = 0; i < buttons_.size(); ++i)
      if (static_cast<int>(i) != cancel_index_) order.push_back(i);
    // The cancel index is appended last, so with three or more buttons the cancel button ends up
    // at the bottom.
    if (cancel_index_ >= 0) order.push_back(static_cast<size_t>(cancel_index_));
    for (size_t i : order) {
      buttons_[i]->setFrame(Rect(kMargin, y, inner, kButtonHeight));
      y += kButtonHeight + 8;
    }
  }
  // The overlay is asked to re-place the panel because the panel's height may have changed above.
  if (auto o = overlay_.lock()) o->placeContent();
}

void AlertView::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  painter.save();
  // The shadow is set inside save/restore so that only the fill casts it, not the 2-point white
  // outline stroked afterwards.
  painter.setShadow(Size{0, 3}, 8, Color(0, 0, 0, 0.6f));
  painter.fillRoundedRect(b, 10, Color(0.05f, 0.12f, 0.33f, 0.92f));
  painter.restore();
  painter.strokeRoundedRect(b.insetBy(1, 1), 9, Color(1, 1, 1, 0.75f), 2);
}

void AlertView::show() {
  // An alert that is already up is never placed in a second overlay.
  if (isVisible()) {
    // Shown again by its delegate while a button click is being reported: it stays up.
    if (in_click_) reshow_ = true;
    return;
  }
  // Layout runs before the overlay is created, so the overlay places a panel that already has its
  // final size.
  layoutSubviews();
  auto overlay = std::make_shared<ModalOverlay>(sharedView(), ModalOverlay::Placement::Center);
  // If the overlay fails to show, overlay_ stays unset and isVisible() keeps returning false.
  if (!overlay->show()) return;
  overlay_ = overlay;
  focusFirstField();
}

void AlertView::focusFirstField() {
  // A text-entry alert starts with its first field taking the keyboard.
  if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

// The alert counts as visible only while its overlay exists and is still attached to a superview.
bool AlertView::isVisible() const {
  auto o = overlay_.lock();
  return o && o->superview() != nullptr;
}

// The button index and the animated flag are not used here.
void AlertView::dismissWithClickedButtonIndex(int, bool) {
  // A strong reference is held so the view outlives its own removeFromSuperview below.
  std::shared_ptr<View> keep = sharedView();
  for (auto& f : fields_)
    if (f->isFirstResponder()) f->resignFirstResponder();
  if (auto o = overlay_.lock()) {
    o->dismiss();
    removeFromSuperview();
  }
  // overlay_ is reset even when the overlay was already gone, so a later show() starts fresh.
  overlay_.reset();
}

void AlertView::tapButton(int index) {
  // The in_click_ check drops a second tap made while the delegate is still handling the first
  // one.
  if (index < 0 || index >= numberOfButtons() || in_click_) return;
  std::shared_ptr<View> keep = sharedView();
  // The current overlay is remembered so that a dismiss-and-show inside the delegate can be
  // detected by the overlay changing.
  std::shared_ptr<ModalOverlay> shown = overlay_.lock();
  in_click_ = true;
  reshow_ = false;
  if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
  in_click_ = false;
  // The delegate showed the alert again (still up, or dismissed and shown anew): it stays.
  const bool again = reshow_ || overlay_.lock() != shown;
  reshow_ = false;
  // The alert stays up only if it really is visible. A reshow whose overlay failed still falls
  // through to dismissal.
  if (again && isVisible()) {
    focusFirstField();
    return;
  }
  dismissWithClickedButtonIndex(index, true);
}

}  // namespace velk::platform::ui
