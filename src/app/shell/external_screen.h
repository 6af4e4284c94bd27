// The geometry of the external-screen hand-over: which of the screen's modes is used and how
// large the picture's view is on it.
#pragma once

#include <optional>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/screen.h"

namespace velk {

// The widest mode; a mode replaces the best so far only when it is strictly wider, so of equal
// widths the first listed wins. Nothing for an empty list.
std::optional<platform::ui::ScreenMode> widestMode(const std::vector<platform::ui::ScreenMode>& modes);

// The picture's view size on a W x H mode: a phone always 1024 x 768; a pad W x H with the
// default size asked for, otherwise by W (1024 x 768 above 1000, 800 x 600 above 700, else
// 640 x 480), and W x H after all on exactly 2 cores.
platform::ui::Size externalViewSize(bool isPad, platform::ui::Size mode, bool withDefault, int cores);

// The view's frame: that size centred on the mode (it may reach past the edges).
platform::ui::Rect externalViewFrame(platform::ui::Size mode, platform::ui::Size view);

}  // namespace velk
