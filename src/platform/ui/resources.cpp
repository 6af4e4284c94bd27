/*
 * Finds the resource folder. An override set by setResourcesDir is stored under a mutex; when none
 * is set, the search runs again on every call. imagesDir and stringTablePath build their paths on
 * it.
 */
#include "platform/ui/resources.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace velk::platform::ui {

namespace {
std::mutex g_mutex;  // guards g_dir
std::string g_dir;

std::string exeDir() {
  char buf[4096];
  // readlink does not add a terminator, so one byte is held back for it; a failed read gives "".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  buf[n] = 0;
  return std::filesystem::path(buf).parent_path().string();
}

std::string search() {
  if (const char* env = std::getenv("VELK_RESOURCES"); env && *env) return env;
  std::error_code ec;
  const std::string exe = exeDir();
  if (!exe.empty()) {
    for (const char* rel : {"/../resources", "/../../resources", "/../share/velkplayer"}) {
      std::filesystem::path p = std::filesystem::path(exe + rel).lexically_normal();
      // A candidate counts only if it has an images subfolder. Filesystem errors are held in ec
      // and count as not found.
      if (std::filesystem::is_directory(p / "images", ec)) return p.string();
    }
  }
  return std::string(VELK_SOURCE_DIR) + "/resources";
}
}  // namespace

std::string resourcesDir() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An empty override means searching, so setting "" returns to the search.
  return g_dir.empty() ? search() : g_dir;
}

void setResourcesDir(const std::string& dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_dir = dir;
}

std::string imagesDir() { return resourcesDir() + "/images"; }
std::string stringTablePath() { return resourcesDir() + "/strings/Localizable.strings"; }

}  // namespace velk::platform::ui
