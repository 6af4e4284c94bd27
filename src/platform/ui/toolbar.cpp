/*
 * Lays out a toolbar's bar button items in one row and paints its gradient background. setItems
 * only stores the items and marks layout. layoutSubviews then removes the views it placed last
 * time, measures the fixed widths, splits what is left among the flexible spaces, and centres each
 * item view vertically.
 */
#include "platform/ui/toolbar.h"

#include "platform/ui/navigation_bar.h"
#include "platform/ui/painter.h"

namespace velk::platform::ui {

Toolbar::Toolbar(const Rect& frame) : View(frame) { setAutoresizingMask(kAutoresizingFlexibleWidth); }

void Toolbar::setItems(std::vector<BarButtonItemPtr> items, bool) {
  items_ = std::move(items);
  setNeedsLayout();
}

void Toolbar::layoutSubviews() {
  for (auto& v : shown_)
    if (v->superview() == this) v->removeFromSuperview();
  shown_.clear();
  const Rect b = bounds();
  const float gap = 10;
  // Starts with the left gap. Each item with a view adds its width plus a gap; one without a view
  // adds its own width and no gap.
  float fixed = gap;
  int flexible = 0;
  std::vector<std::shared_ptr<View>> views;
  for (auto& item : items_) {
    auto v = item ? item->itemView() : nullptr;
    views.push_back(v);
    if (!item) continue;
    if (item->isFlexibleSpace()) ++flexible;
    else if (v) fixed += v->frame().width() + gap;
    else fixed += item->width();
  }
  // Example: bounds 320 wide, fixed 200 and two flexible spaces give 60 each. When the fixed items
  // overflow the bar, share is 0 rather than negative.
  const float share = flexible > 0 ? std::max(0.0f, b.width() - fixed) / flexible : 0;
  float x = gap;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i]) continue;
    if (items_[i]->isFlexibleSpace()) {
      x += share;
      continue;
    }
    auto& v = views[i];
    if (!v) {
      x += items_[i]->width();
      continue;
    }
    Rect f = v->frame();
    v->setFrame(Rect(x, (b.height() - f.height()) / 2, f.width(), f.height()));
    addSubview(v);
    shown_.push_back(v);
    x += f.width() + gap;
  }
}

void Toolbar::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  Color top = style_ == kBarStyleDefault ? tint_ : Color::white(0.25f);
  Color bottom = style_ == kBarStyleDefault ? Color(tint_.r * 0.8f, tint_.g * 0.8f, tint_.b * 0.8f, 1) : Color::white(0.05f);
  painter.save();
  painter.clipToRect(b);
  painter.drawLinearGradient({{top, 0}, {bottom, 1}}, {0, 0}, {0, b.height()}, true, true);
  painter.restore();
  painter.drawLine({0, 0.5f}, {b.width(), 0.5f}, Color(0, 0, 0, 0.6f), 1);
}

}  // namespace velk::platform::ui
