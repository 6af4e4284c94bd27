// The navigation bar: shows the top navigation item (left item or back button, title, right
// item) over a background image or a plain bar look by style.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/navigation_item.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class Label;

enum BarStyle { kBarStyleDefault = 0, kBarStyleBlack = 1, kBarStyleBlackTranslucent = 2 };

class NavigationBar : public View {
 public:
  static constexpr float kHeight = 44;

  explicit NavigationBar(const Rect& frame = Rect(0, 0, 320, kHeight));
  ~NavigationBar() override;

  void pushNavigationItem(NavigationItem* item);
  void popNavigationItem();
  void setItems(const std::vector<NavigationItem*>& items);
  NavigationItem* topItem() const { return items_.empty() ? nullptr : items_.back(); }
  NavigationItem* backItem() const { return items_.size() < 2 ? nullptr : items_[items_.size() - 2]; }

  int barStyle() const { return style_; }
  void setBarStyle(int s) { style_ = s; }
  const Color& tintColor() const { return tint_; }
  void setTintColor(const Color& c) { tint_ = c; }
  void setBackgroundImage(ImagePtr image) { background_ = std::move(image); }
  const ImagePtr& backgroundImage() const { return background_; }

  // Run by the automatic back button (the navigation controller pops).
  void setBackAction(std::function<void()> action) { back_action_ = std::move(action); }

  void itemChanged() { setNeedsLayout(); }
  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& rect) override;

 private:
  friend class NavigationItem;
  std::vector<NavigationItem*> items_;
  std::vector<std::shared_ptr<View>> shown_;  // item views currently placed
  std::shared_ptr<Label> title_label_;
  BarButtonItemPtr back_item_;
  int style_ = kBarStyleDefault;
  Color tint_ = Color(0.42f, 0.51f, 0.62f, 1);
  ImagePtr background_;
  std::function<void()> back_action_;
};

}  // namespace velk::platform::ui
