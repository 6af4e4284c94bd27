// A cell background: transparent, drawn as a flat dark grey through the gradient helper.
#pragma once

#include "platform/ui/view.h"

namespace velk {

class CustomCellBackground : public platform::ui::View {
 public:
  explicit CustomCellBackground(const platform::ui::Rect& frame = platform::ui::Rect());
  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;
};

}  // namespace velk
