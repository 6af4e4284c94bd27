// The app's navigation bar: the picture "Bgtop.png" over the whole bar.
#pragma once

#include "platform/ui/navigation_bar.h"

namespace velk {

class CustomNavigationBar : public platform::ui::NavigationBar {
 public:
  using NavigationBar::NavigationBar;
  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;
};

}  // namespace velk
