/*
 * Builds the action sheet view. The constructor orders the button titles (destructive, then the
 * others, then cancel) and notes their indices; rebuildButtons makes one Button per title whose
 * tap calls tapButton with its index; layoutSubviews stacks the optional title and the buttons
 * from the top. naturalHeight mirrors that layout, so the height is reset whenever the titles
 * change. Showing wraps the sheet in a ModalOverlay that overlay_ holds only weakly; a tap tells
 * the delegate, then dismisses unless the delegate has already dismissed or reshown the sheet.
 */
#include "platform/ui/action_sheet.h"

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/modal_overlay.h"
#include "platform/ui/painter.h"

namespace velk::platform::ui {

namespace {
constexpr float kButtonHeight = 44;
constexpr float kGap = 8;
constexpr float kTitleHeight = 30;
}  // namespace

ActionSheet::ActionSheet(const std::string& title, ActionSheetDelegate* delegate, const std::string& cancel_title,
                         const std::string& destructive_title, const std::vector<std::string>& other_titles)
    : View(Rect(0, 0, 320, 100)), title_(title), delegate_(delegate) {
  setOpaque(false);
  title_label_ = std::make_shared<Label>();
  title_label_->setText(title);
  title_label_->setFont(Font::system(13));
  title_label_->setTextColor(Color::white(0.85f));
  title_label_->setTextAlignment(TextAlignment::Center);
  addSubview(title_label_);
  if (!destructive_title.empty()) {
    destructive_index_ = 0;
    titles_.push_back(destructive_title);
  }
  for (const auto& t : other_titles) titles_.push_back(t);
  // The cancel index is taken before the push, so cancel is the last button at construction;
  // addButtonWithTitle later appends after it.
  if (!cancel_title.empty()) {
    cancel_index_ = static_cast<int>(titles_.size());
    titles_.push_back(cancel_title);
  }
  rebuildButtons();
  setBounds(Rect(0, 0, 320, naturalHeight()));
}

int ActionSheet::addButtonWithTitle(const std::string& title) {
  titles_.push_back(title);
  rebuildButtons();
  // Keeps the origin and width and changes only the height, to fit the added button.
  setBounds(Rect(bounds().origin, Size{bounds().width(), naturalHeight()}));
  return static_cast<int>(titles_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
  return index >= 0 && static_cast<size_t>(index) < titles_.size() ? titles_[index] : std::string();
}

// Example: a title and three buttons give 30 + 8 + 3 * (44 + 8) + 8 = 202.
float ActionSheet::naturalHeight() const {
  return (title_.empty() ? kGap : kTitleHeight + kGap) + titles_.size() * (kButtonHeight + kGap) + kGap;
}

void ActionSheet::rebuildButtons() {
  // Old buttons leave the view before new ones are made, so colours and tap indices always follow
  // titles_ and the current destructive and cancel indices.
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  for (size_t i = 0; i < titles_.size(); ++i) {
    auto b = std::make_shared<Button>();
    b->setTitle(titles_[i]);
    b->titleLabel().setFont(Font::boldSystem(19));
    const int index = static_cast<int>(i);
    b->setBackgroundColor(index == destructive_index_ ? Color(0.85f, 0.12f, 0.12f, 1)
                          : index == cancel_index_   ? Color::white(0.2f)
                                                     : Color::white(0.45f));
    b->layer().cornerRadius = 8;
    // index is captured by value, so each button reports its own position.
    b->addAction(kControlEventTouchUpInside, [this, index](Control&) { tapButton(index); });
    buttons_.push_back(b);
    addSubview(b);
  }
  setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
  const Rect b = bounds();
  float y = kGap;
  title_label_->setHidden(title_.empty());
  if (!title_.empty()) {
    title_label_->setFrame(Rect(20, y, b.width() - 40, kTitleHeight));
    y += kTitleHeight + kGap;
  }
  for (auto& button : buttons_) {
    button->setFrame(Rect(20, y, b.width() - 40, kButtonHeight));
    y += kButtonHeight + kGap;
  }
}

void ActionSheet::boundsSizeChanged(Size) {
  // A size change re-places the sheet only while its superview is a ModalOverlay.
  if (auto* o = dynamic_cast<ModalOverlay*>(superview())) o->placeContent();
}

void ActionSheet::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  painter.save();
  painter.clipToRect(b);
  painter.drawLinearGradient({{Color(0.25f, 0.25f, 0.3f, 0.92f), 0}, {Color(0.05f, 0.05f, 0.08f, 0.95f), 1}},
                             {0, 0}, {0, b.height()}, true, true);
  painter.restore();
}

void ActionSheet::showInView(View*) {
  if (isVisible()) return;
  // overlay_ stays empty when show() fails, so isVisible stays false.
  auto overlay = std::make_shared<ModalOverlay>(sharedView(), ModalOverlay::Placement::Bottom);
  if (overlay->show()) overlay_ = overlay;
}

bool ActionSheet::isVisible() const {
  auto o = overlay_.lock();
  return o && o->superview() != nullptr;
}

void ActionSheet::dismissWithClickedButtonIndex(int, bool) {
  // keep holds a strong reference so that the sheet outlives removeFromSuperview even when its
  // superview held the last one.
  std::shared_ptr<View> keep = sharedView();
  if (auto o = overlay_.lock()) {
    o->dismiss();
    removeFromSuperview();
  }
  overlay_.reset();
}

void ActionSheet::tapButton(int index) {
  if (index < 0 || index >= numberOfButtons()) return;
  std::shared_ptr<View> keep = sharedView();
  std::shared_ptr<ModalOverlay> shown = overlay_.lock();
  if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
  // If the delegate dismissed the sheet or showed it again, overlay_ no longer matches shown; then
  // only the overlay from before the call is dismissed and any new one is left alone.
  if (overlay_.lock() == shown) dismissWithClickedButtonIndex(index, true);
  else if (shown) shown->dismiss();
}

}  // namespace velk::platform::ui
