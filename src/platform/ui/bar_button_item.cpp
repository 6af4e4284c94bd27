/*
 * Creates bar items through static factories and, on demand, builds the Button a bar shows for an
 * item. refreshButton copies the item's title, image and enabled state onto that button and
 * re-sizes it. It has effect only after itemView() has created the button. The button's tap
 * reaches trigger() through a weak pointer to the item.
 */
#include "platform/ui/bar_button_item.h"

#include "platform/ui/button.h"
#include "platform/ui/text_metrics.h"

namespace velk::platform::ui {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(const std::string& title, Style style, Action action) {
  // The constructor is private, so std::make_shared cannot reach it; the item is created with new
  // and handed to shared_ptr.
  auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
  item->title_ = title;
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImagePtr image, Style style, Action action) {
  auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
  item->image_ = std::move(image);
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view) {
  auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
  item->custom_ = std::move(view);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(SystemItem system, Action action) {
  auto item = std::shared_ptr<BarButtonItem>(new BarButtonItem());
  item->system_ = system;
  item->action_ = std::move(action);
  // System items default to the bordered style. Done and Save switch to the Done style, and the
  // two spaces switch to Plain and get no title.
  item->style_ = Style::Bordered;
  switch (system) {
    case SystemItem::Done: item->title_ = "Done", item->style_ = Style::Done; break;
    case SystemItem::Cancel: item->title_ = "Cancel"; break;
    case SystemItem::Edit: item->title_ = "Edit"; break;
    case SystemItem::Save: item->title_ = "Save", item->style_ = Style::Done; break;
    case SystemItem::Add: item->title_ = "+"; break;
    case SystemItem::FlexibleSpace:
    case SystemItem::FixedSpace: item->style_ = Style::Plain; break;
  }
  return item;
}

void BarButtonItem::setTitle(const std::string& t) {
  title_ = t;
  refreshButton();
}

void BarButtonItem::setEnabled(bool e) {
  enabled_ = e;
  refreshButton();
}

void BarButtonItem::trigger() {
  // A disabled item, or one without an action, ignores the trigger.
  if (enabled_ && action_) action_(*this);
}

void BarButtonItem::refreshButton() {
  // Until itemView() creates the button, the stored values are applied later, when it does.
  if (!button_) return;
  button_->setTitle(title_);
  button_->setImage(image_);
  button_->setEnabled(enabled_);
  Size fit = textMetrics().measure(title_, button_->titleLabel().font(), 0, 1, LineBreakMode::Clip);
  // A width set through setWidth wins. Otherwise the larger of image width + 12 and title width +
  // 20 is used. Example: a title measuring 40 gives 60.
  float w = width_ > 0 ? width_ : std::max(image_ ? image_->size().width + 12 : 0.0f, fit.width + 20);
  // The bar showing the button places it again (its width may have changed); until then it
  // keeps its place.
  button_->setFrame(Rect(button_->frame().origin, Size{std::max(w, 30.0f), 30}));
  if (View* bar = button_->superview()) bar->setNeedsLayout();
}

std::shared_ptr<View> BarButtonItem::itemView() {
  if (custom_) return custom_;
  // Spaces get no view; the bar handles them through the item itself.
  if (system_ == SystemItem::FlexibleSpace || system_ == SystemItem::FixedSpace) return nullptr;
  if (!button_) {
    button_ = std::make_shared<Button>();
    button_->titleLabel().setFont(Font::boldSystem(12));
    if (style_ != Style::Plain) {
      button_->layer().cornerRadius = 5;
      button_->layer().borderWidth = 1;
      button_->layer().borderColor = Color(0, 0, 0, 0.45f);
      button_->setBackgroundColor(style_ == Style::Done ? Color(0.2f, 0.4f, 0.85f, 1) : Color(1, 1, 1, 0.15f));
    }
    // Only plain items glow when touched, since bordered ones already draw a frame.
    button_->setShowsTouchWhenHighlighted(style_ == Style::Plain);
    // A bar may keep the button after the item is gone.
    std::weak_ptr<BarButtonItem> weak = weak_from_this();
    button_->addAction(kControlEventTouchUpInside, [weak](Control&) {
      if (auto self = weak.lock()) self->trigger();
    });
    refreshButton();
  }
  return button_;
}

}  // namespace velk::platform::ui
