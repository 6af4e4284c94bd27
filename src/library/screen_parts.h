// Pieces the browser and its two modal screens share: the back button, the placement of the
// text-entry box above the keyboard, and the check of a name typed for a file or folder.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/orientation.h"

namespace velk {

// A custom button with "btnback.png", 85 by 34, a light grey title in the system font of size 12,
// centred, touch glow on, titled with the text of "BtnBack"; touch-up-inside runs the action.
std::shared_ptr<platform::ui::Button> makeBackButton(const platform::ui::EdgeInsets& title_insets,
                                                     std::function<void()> action);

// The y of the entry box: above the keyboard while shown, off the screen (480) while hidden.
// `status_bar` is the status bar's orientation, `interface` the screen's.
float inputBoxY(bool shown, platform::ui::InterfaceOrientation status_bar,
                platform::ui::InterfaceOrientation interface);

// The path of a folder as the details screen shows it: the path split at "/" less its first
// five parts (the empty part before the leading "/" counts), joined with "/".
std::string detailPathLine(const std::string& path);

}  // namespace velk
