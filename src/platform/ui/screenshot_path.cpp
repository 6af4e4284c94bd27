/*
 * Picks the file name for the next screenshot: nextScreenshotPath scans the folder once, reads the
 * number out of every name of the form prefix, digits, ".png", and returns the path one above the
 * highest. Names that do not match, and a folder that cannot be read, add nothing, so an empty or
 * missing folder gives number 1. screenshotDir only reads the environment and does not touch the
 * disk.
 */
#include "platform/ui/screenshot_path.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

namespace velk::platform::ui {

namespace {
constexpr std::string_view kPrefix = "velk-screenshot-";
constexpr std::string_view kSuffix = ".png";

// N of a name "velk-screenshot-N.png" (N all digits), else 0.
unsigned long screenshotNumber(std::string_view name) {
  // A name no longer than prefix plus suffix has no digits at all, so "velk-screenshot-.png" gives
  // 0 here rather than reaching from_chars.
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return 0;
  const std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  unsigned long n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // All the digits must be taken: "velk-screenshot-007.png" gives 7, while
  // "velk-screenshot-7a.png" and "velk-screenshot-+7.png" give 0, as does a number too large for
  // unsigned long.
  return ec == std::errc() && end == digits.data() + digits.size() ? n : 0;
}
}  // namespace

std::string nextScreenshotPath(const std::string& dir) {
  namespace fs = std::filesystem;
  unsigned long highest = 0;
  std::error_code ec;
  // An error opening the folder or moving to the next entry ends the scan with what was found so
  // far; with "velk-screenshot-3.png" and "velk-screenshot-10.png" present, highest is 10 and the
  // result ends in "velk-screenshot-11.png".
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    highest = std::max(highest, screenshotNumber(it->path().filename().native()));
  // A folder full up to the largest number starts again from 1 rather than wrapping silently.
  const unsigned long next = highest == std::numeric_limits<unsigned long>::max() ? 1 : highest + 1;
  return dir + "/" + std::string(kPrefix) + std::to_string(next) + std::string(kSuffix);
}

std::string screenshotDir() {
  const char* dir = std::getenv("VELK_SCREENSHOT_DIR");
  // An empty variable counts as unset and falls back to ".".
  return dir && *dir ? dir : ".";
}

}  // namespace velk::platform::ui
