/*
 * Finds test locations from environment variables, falling back to defaults fixed at build time,
 * and makes scratch space: TempDir creates a private directory and removes it with everything in
 * it, and ScopedDeviceRoot holds one TempDir and points the platform's device root at it until it
 * is destroyed. writeFile and readFile move whole files as bytes.
 */
#include "support/paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/device_paths.h"

namespace velk::test {

namespace {
// An unset variable and one set to the empty string both give the fallback.
std::string envOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}
}  // namespace

std::string fixturePath(const std::string& name) {
  return envOr("VELK_FIXTURES", VELK_FIXTURES_DEFAULT) + "/" + name;
}
std::string resourcesDir() { return envOr("VELK_RESOURCES", VELK_RESOURCES_DEFAULT); }
std::string sourceDir() { return VELK_SOURCE_DEFAULT; }
std::string binaryDir() { return VELK_BINARY_DEFAULT; }

TempDir::TempDir() {
  std::string tmpl = envOr("TMPDIR", "/tmp") + "/velk-test-XXXXXX";
  // mkdtemp overwrites the trailing XXXXXX in tmpl's own buffer, so afterwards tmpl holds the path
  // of the new directory, created with owner-only permissions.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable first so a test that removed permissions still cleans up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // With nofollow, a symbolic link's target, such as a linked fixture, keeps its permissions. A
    // failure sets ec, which ends the walk, but remove_all below still runs.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add |
                                     std::filesystem::perm_options::nofollow,
                                 ec);
  }
  std::filesystem::remove_all(path_, ec);
}

// dir_ is declared first, so the directory already exists when the root is switched to it; the old
// root is read before it is replaced.
ScopedDeviceRoot::ScopedDeviceRoot() : previous_(platform::deviceRoot()) {
  platform::setDeviceRoot(dir_.path());
}
// The old root comes back in the body, before dir_'s destructor removes the directory.
ScopedDeviceRoot::~ScopedDeviceRoot() { platform::setDeviceRoot(previous_); }

std::string ScopedDeviceRoot::host(const std::string& device_path) const {
  return platform::hostPath(device_path);
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  // A failure here is not reported on its own; the open below then fails and the function returns
  // false.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
  // A missing file leaves in failed, nothing is copied, and the result is empty.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace velk::test
