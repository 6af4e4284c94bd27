// Where the window's screenshot key saves a picture: "velk-screenshot-N.png" in a folder, N one
// more than the highest number already there, so a later run never overwrites an earlier run's
// pictures.
#pragma once

#include <string>

namespace velk::platform::ui {

// The next free screenshot file in `dir` (no trailing "/" needed).
std::string nextScreenshotPath(const std::string& dir);

// The folder screenshots go to: $VELK_SCREENSHOT_DIR, else the current folder.
std::string screenshotDir();

}  // namespace velk::platform::ui
