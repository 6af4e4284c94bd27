// Input for tests of the desktop window host: SDL events queued as a person's mouse makes them.
#pragma once

#include "platform/ui/geometry.h"

namespace velk::platform::ui::testing {

// A left click (press and release) at a point in window pixels, queued for the host's next frame.
void pushSdlClick(Point window_pixels);

}  // namespace velk::platform::ui::testing
