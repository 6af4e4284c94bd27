// A panel filled with the blue-grey gradient of the navigation bars, lighter at the top.
#pragma once

#include <vector>

#include "platform/ui/painter.h"
#include "platform/ui/view.h"

namespace velk {

class NavBarBackgroundGradientView : public platform::ui::View {
 public:
  using View::View;

  // The colour stops in the order they are handed to the painter (which orders them by location).
  static const std::vector<platform::ui::GradientStop>& stops();

  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;
};

}  // namespace velk
