// The app's toolbar: the picture "Bgbottom.png" over the whole bar.
#pragma once

#include "platform/ui/toolbar.h"

namespace velk {

class CustomToolBar : public platform::ui::Toolbar {
 public:
  using Toolbar::Toolbar;
  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;
};

}  // namespace velk
