/*
 * Keeps the process-wide list of screens, created on first use with one 320×480 screen. main()
 * returns its first entry, and setScreens never leaves the list empty.
 */
#include "platform/ui/screen.h"

#include <algorithm>

#include "platform/ui/application.h"

namespace velk::platform::ui {

namespace {
std::vector<std::shared_ptr<Screen>>& list() {  // main thread only
  static std::vector<std::shared_ptr<Screen>> l{std::make_shared<Screen>(Size{320, 480})};
  return l;
}
}  // namespace

Screen::Screen(Size size, float scale) : size_(size), scale_(scale), modes_{ScreenMode{size}}, current_{size} {}

Rect Screen::applicationFrame() const {
  float sb = Application::shared().statusBarHeight();
  // The frame drops the status bar from the top; a 20-point bar on 320×480 gives (0,20,320,460).
  return Rect(0, sb, size_.width, size_.height - sb);
}

void Screen::setBrightness(float b) { brightness_ = std::clamp(b, 0.0f, 1.0f); }

void Screen::setCurrentMode(const ScreenMode& mode) {
  current_ = mode;
  // Switching mode also resizes the screen to that mode's size.
  size_ = mode.size;
}

const std::vector<std::shared_ptr<Screen>>& Screen::screens() { return list(); }

void Screen::setScreens(std::vector<std::shared_ptr<Screen>> screens) {
  // An empty list is replaced by one default screen so main() always has a front entry.
  if (screens.empty()) screens.push_back(std::make_shared<Screen>(Size{320, 480}));
  list() = std::move(screens);
}

Screen& Screen::main() { return *list().front(); }

}  // namespace velk::platform::ui
