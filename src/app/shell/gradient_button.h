// The menu's big buttons: a rounded button drawn as a vertical gradient with a thin border; the
// image it shows while highlighted (set per state, as on any button) covers the gradient.
#pragma once

#include "platform/ui/button.h"

namespace velk {

class GradientButton : public platform::ui::Button {
 public:
  explicit GradientButton(const platform::ui::Rect& frame);
  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;
};

}  // namespace velk
