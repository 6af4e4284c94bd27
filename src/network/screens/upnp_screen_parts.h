// Pieces the device list and the folder screens share: the title label that is their only toolbar
// item, and the bar height they restore around rotations and after playback.
#pragma once

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace velk {

// At x 0, y 11, `width` wide and 21 high; bold 18 ("Helvetica-Bold"), white on clear, left
// aligned, empty. Installed as the controller's only toolbar item.
std::shared_ptr<platform::ui::Label> installUpnpTitleLabel(platform::ui::ViewController& screen, float width);

// Sets the height of the controller's navigation bar to 44, keeping its other frame values.
void resetUpnpBarHeight(platform::ui::ViewController& screen);

}  // namespace velk
