// The setting benchmarks give the real player screen to run headless: the sound to the clock-paced
// null output, the main loop on the calling thread, one 320x480 screen, and media files linked
// into a scratch device's media home, where the screen opens a record's device path.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/output_queue.h"
#include "platform/core/runloop.h"
#include "platform/ui/screen.h"

namespace velk::bench {

inline void setUpHeadlessScreen() {
  platform::audio::OutputConfig out = platform::audio::defaultOutputConfig();
  out.backend = platform::audio::Backend::Null;
  out.record = false;
  platform::audio::setDefaultOutputConfig(out);
  platform::MainLoop::main().bindToCurrentThread();
  platform::ui::Screen::setScreens({std::make_shared<platform::ui::Screen>(platform::ui::Size{320, 480})});
}

// Links FILE into the media home of the device at ROOT (once) and returns its device path; empty
// when FILE is no regular file or the link cannot be made.
inline std::string linkIntoMediaHome(const std::string& root, const std::string& file) {
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::absolute(file, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) return "";
  const std::string device_path = "/var/mobile/Media/" + path.filename().string();
  const std::filesystem::path host_path = std::filesystem::path(root) / device_path.substr(1);
  std::filesystem::create_directories(host_path.parent_path(), ec);
  if (!std::filesystem::exists(host_path, ec)) std::filesystem::create_symlink(path, host_path, ec);
  return ec ? "" : device_path;
}

}  // namespace velk::bench
