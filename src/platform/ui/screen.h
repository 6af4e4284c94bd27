// Screens: the device's own screen and, when one is attached, an external screen with its
// display modes. The app describes its screens at start (device size, SDL displays); tests set
// the list they need.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/geometry.h"

namespace velk::platform::ui {

struct ScreenMode {
  Size size;
  friend bool operator==(const ScreenMode&, const ScreenMode&) = default;
};

class Screen {
 public:
  explicit Screen(Size size, float scale = 1.0f);

  // The screen in points, in portrait.
  Rect bounds() const { return Rect(Point{}, size_); }
  float scale() const { return scale_; }
  // The bounds less the status bar (when the app shows it), in portrait.
  Rect applicationFrame() const;
  float brightness() const { return brightness_; }
  void setBrightness(float b);

  const std::vector<ScreenMode>& availableModes() const { return modes_; }
  void setAvailableModes(std::vector<ScreenMode> modes) { modes_ = std::move(modes); }
  const ScreenMode& currentMode() const { return current_; }
  // Also resizes the screen to the mode.
  void setCurrentMode(const ScreenMode& mode);

  // The screens; the first is the device's own. Never empty (a 320 x 480 screen by default).
  static const std::vector<std::shared_ptr<Screen>>& screens();
  static void setScreens(std::vector<std::shared_ptr<Screen>> screens);
  static Screen& main();

 private:
  Size size_;
  float scale_;
  float brightness_ = 0.5f;
  std::vector<ScreenMode> modes_;
  ScreenMode current_;
};

}  // namespace velk::platform::ui
