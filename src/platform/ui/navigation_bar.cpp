/*
 * Shows the top item of a stack of navigation items: its left or back button, its right button,
 * and its title label or title view. Items and the bar point at each other by raw pointer, and
 * each side clears the other's link when it is destroyed. Pushes, pops and item changes mark the
 * bar for layout; layoutSubviews rebuilds the shown subviews from the top item on each pass, and
 * draw paints a background image or a gradient.
 */
#include "platform/ui/navigation_bar.h"

#include <algorithm>

#include "platform/ui/label.h"
#include "platform/ui/painter.h"
#include "platform/ui/text_metrics.h"

namespace velk::platform::ui {

void NavigationItem::changed() {
  if (bar_) bar_->itemChanged();
}

NavigationItem::~NavigationItem() {
  if (!bar_) return;
  auto& items = bar_->items_;
  // Removes every entry of this item from the bar, so the bar never keeps a pointer to a destroyed
  // item.
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
  bar_->setNeedsLayout();
}

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  title_label_ = std::make_shared<Label>();
  title_label_->setFont(Font::boldSystem(20));
  title_label_->setTextColor(Color::whiteColor());
  title_label_->setShadowColor(Color(0, 0, 0, 0.5f));
  title_label_->setTextAlignment(TextAlignment::Center);
  addSubview(title_label_);
  setAutoresizingMask(kAutoresizingFlexibleWidth);
}

NavigationBar::~NavigationBar() {
  for (NavigationItem* item : items_)
    if (item->bar_ == this) item->bar_ = nullptr;
}

void NavigationBar::pushNavigationItem(NavigationItem* item) {
  if (!item) return;
  items_.push_back(item);
  item->bar_ = this;
  setNeedsLayout();
}

void NavigationBar::popNavigationItem() {
  if (items_.empty()) return;
  // The link is cleared only if it still names this bar, since the item may have been pushed onto
  // another bar since.
  if (items_.back()->bar_ == this) items_.back()->bar_ = nullptr;
  items_.pop_back();
  setNeedsLayout();
}

void NavigationBar::setItems(const std::vector<NavigationItem*>& items) {
  for (NavigationItem* item : items_)
    if (item->bar_ == this) item->bar_ = nullptr;
  items_.clear();
  for (NavigationItem* item : items) pushNavigationItem(item);
}

void NavigationBar::layoutSubviews() {
  // Views from the last pass are taken off only while this bar still holds them, so a view moved
  // elsewhere meanwhile stays where it is.
  for (auto& v : shown_)
    if (v->superview() == this) v->removeFromSuperview();
  shown_.clear();
  const Rect b = bounds();
  NavigationItem* top = topItem();
  float left_edge = 5, right_edge = b.width() - 5;
  // Buttons are placed inward from 5-pixel margins with 5 pixels between them, and each one moves
  // its edge. Example: on a 320-wide bar, a 60-wide left button goes at x 5 and moves left_edge to
  // 70.
  auto place = [&](const std::shared_ptr<View>& v, bool left) {
    if (!v) return;
    Rect f = v->frame();
    float x = left ? left_edge : right_edge - f.width();
    v->setFrame(Rect(x, (b.height() - f.height()) / 2, f.width(), f.height()));
    addSubview(v);
    shown_.push_back(v);
    if (left) left_edge = x + f.width() + 5;
    else right_edge = x - 5;
  };
  if (top) {
    BarButtonItemPtr left = top->leftBarButtonItem();
    if (!left && backItem() && !top->hidesBackButton()) {
      NavigationItem* back = backItem();
      // The back title is the previous item's back button title, else its own title, else "Back".
      std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title()
                          : !back->title().empty() ? back->title()
                                                   : std::string("Back");
      // The back button is rebuilt only when its title changes, so the same item and view stay
      // across layouts.
      if (!back_item_ || back_item_->title() != title)
        back_item_ = BarButtonItem::withTitle(title, BarButtonItem::Style::Bordered, [this](BarButtonItem&) {
          if (back_action_) back_action_();
        });
      left = back_item_;
    }
    if (left) place(left->itemView(), true);
    if (top->rightBarButtonItem()) place(top->rightBarButtonItem()->itemView(), false);
  }
  // The title is centred on the bar when it fits between the items; a longer one moves off the
  // centre into the room between them, and is cut only when wider than all of that room.
  float half = std::max(0.0f, std::min(b.midX() - left_edge, right_edge - b.midX()));
  Rect title_rect(b.midX() - half, 0, 2 * half, b.height());
  if (top && !top->titleView()) {
    const float room = std::max(0.0f, right_edge - left_edge);
    const Size text = textMetrics().measure(top->title(), title_label_->font(), 0, 1, LineBreakMode::Clip);
    const float wide = std::min(room, text.width + 1);
    if (wide > 2 * half)
      title_rect = Rect(std::clamp(b.midX() - wide / 2, left_edge, right_edge - wide), 0, wide, b.height());
  }
  if (top && top->titleView()) {
    title_label_->setHidden(true);
    auto& tv = top->titleView();
    Rect f = tv->frame();
    tv->setFrame(Rect(b.midX() - f.width() / 2, (b.height() - f.height()) / 2, f.width(), f.height()));
    addSubview(tv);
    shown_.push_back(tv);
  } else {
    title_label_->setHidden(false);
    title_label_->setText(top ? top->title() : std::string());
    title_label_->setFrame(title_rect);
  }
}

void NavigationBar::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  if (background_) {
    painter.drawImage(*background_, b);
    return;
  }
  // The default style runs from the tint at the top to 80% of the tint at the bottom. Other styles
  // use dark greys, at 0.7 alpha for black translucent and opaque otherwise.
  Color top = style_ == kBarStyleDefault ? tint_ : Color::white(0.25f, style_ == kBarStyleBlackTranslucent ? 0.7f : 1);
  Color bottom = style_ == kBarStyleDefault ? Color(tint_.r * 0.8f, tint_.g * 0.8f, tint_.b * 0.8f, 1)
                                             : Color::white(0.05f, top.a);
  painter.save();
  painter.clipToRect(b);
  painter.drawLinearGradient({{top, 0}, {bottom, 1}}, {0, 0}, {0, b.height()}, true, true);
  painter.restore();
  painter.drawLine({0, b.height() - 0.5f}, {b.width(), b.height() - 0.5f}, Color(0, 0, 0, 0.6f), 1);
}

}  // namespace velk::platform::ui
