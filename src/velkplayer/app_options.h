// The app's command line: velkplayer [--root DIR] [--device phone|pad] [--resources DIR]
// [--catalogue URL] [--help].
#pragma once

#include <optional>
#include <string>

#include "platform/device/device.h"

namespace velk {

struct AppOptions {
  std::optional<std::string> root;       // the device root; the default root when absent
  std::optional<platform::device::DeviceKind> device;  // phone when absent (or VELK_DEVICE)
  std::optional<std::string> resources;  // the resource folder; found next to the binary when absent
  std::optional<std::string> catalogue;  // the stream catalogue server (http or https); none when absent
  bool help = false;
};

// Reads the arguments; on a bad one, nothing and a message in *error.
std::optional<AppOptions> parseAppOptions(int argc, const char* const* argv, std::string* error);
// The --help text.
std::string appUsage();

}  // namespace velk
