// What a navigation bar shows for a controller: title or title view, left and right items, the
// back item offered to the next controller pushed.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/bar_button_item.h"

namespace velk::platform::ui {

class NavigationBar;

class NavigationItem {
 public:
  NavigationItem() = default;
  NavigationItem(const NavigationItem&) = delete;
  NavigationItem& operator=(const NavigationItem&) = delete;
  // Leaves the bar that shows it.
  ~NavigationItem();

  const std::string& title() const { return title_; }
  void setTitle(const std::string& t) { title_ = t, changed(); }
  const std::shared_ptr<View>& titleView() const { return title_view_; }
  void setTitleView(std::shared_ptr<View> v) { title_view_ = std::move(v), changed(); }
  const BarButtonItemPtr& leftBarButtonItem() const { return left_; }
  void setLeftBarButtonItem(BarButtonItemPtr item, bool /*animated*/ = false) { left_ = std::move(item), changed(); }
  const BarButtonItemPtr& rightBarButtonItem() const { return right_; }
  void setRightBarButtonItem(BarButtonItemPtr item, bool /*animated*/ = false) { right_ = std::move(item), changed(); }
  const BarButtonItemPtr& backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(BarButtonItemPtr item) { back_ = std::move(item), changed(); }
  bool hidesBackButton() const { return hides_back_; }
  void setHidesBackButton(bool h) { hides_back_ = h, changed(); }

 private:
  friend class NavigationBar;
  void changed();

  std::string title_;
  std::shared_ptr<View> title_view_;
  BarButtonItemPtr left_, right_, back_;
  bool hides_back_ = false;
  NavigationBar* bar_ = nullptr;  // the bar showing this item, told of changes
};

}  // namespace velk::platform::ui
