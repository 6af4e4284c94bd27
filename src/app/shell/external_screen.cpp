/*
 * Picks the external screen's widest mode, then sizes the player's view for it and centres that
 * view on the mode.
 */
#include "app/shell/external_screen.h"

namespace velk {

using namespace platform::ui;

std::optional<ScreenMode> widestMode(const std::vector<ScreenMode>& modes) {
  std::optional<ScreenMode> best;
  for (const ScreenMode& m : modes)
    if (!best || m.size.width > best->size.width) best = m;
  return best;
}

Size externalViewSize(bool isPad, Size mode, bool withDefault, int cores) {
  if (!isPad) return Size{1024, 768};
  if (withDefault) return mode;
  Size s = mode.width > 1000 ? Size{1024, 768} : mode.width > 700 ? Size{800, 600} : Size{640, 480};
  if (cores == 2) s = mode;
  return s;
}

Rect externalViewFrame(Size mode, Size view) {
  // Example: a pad with a 1280 x 720 mode and no default size gets 1024 x 768, so the frame is
  // (128, -24, 1024, 768); on 2 cores the view is 1280 x 720 at (0, 0).
  return Rect((mode.width - view.width) / 2, (mode.height - view.height) / 2, view.width, view.height);
}

}  // namespace velk
