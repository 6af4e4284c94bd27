/*
 * Holds process-wide device facts behind one mutex. Each fact starts from a default or is worked
 * out on first read, and its setter can replace it. The kind is taken from VELK_DEVICE once, and
 * the system-control table is filled on the first query or set. preferredLanguages asks the
 * standard settings store before the locale variables.
 */
#include "platform/device/device.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/defaults/user_defaults.h"
#include "platform/device/bundle.h"

namespace velk::platform::device {

namespace {

// g_mutex guards every fact below.
std::mutex g_mutex;
std::optional<DeviceKind> g_kind;
std::string g_system_version = "6.1";
std::optional<std::string> g_executable_path;
std::string g_bundle_version;  // "" for the build constant
std::map<std::string, int64_t, std::less<>> g_sysctl;
bool g_sysctl_ready = false;

void fillSysctlLocked() {
  g_sysctl.clear();
  g_sysctl["security.mac.proc_enforce"] = 1;
  g_sysctl["security.mac.vnode_enforce"] = 1;
  g_sysctl["hw.ncpu"] = processorCount();
  g_sysctl_ready = true;
}

}  // namespace

std::optional<DeviceKind> kindFromName(std::string_view name) {
  if (name == "phone") return DeviceKind::Phone;
  if (name == "tallphone") return DeviceKind::TallPhone;
  if (name == "pad") return DeviceKind::Pad;
  return std::nullopt;
}

DeviceKind kind() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_kind) {
    const char* env = std::getenv("VELK_DEVICE");
    // An unknown name also gives a phone. The result is cached, so a later change to VELK_DEVICE
    // has no effect; only setKind changes the kind.
    g_kind = env ? kindFromName(env).value_or(DeviceKind::Phone) : DeviceKind::Phone;
  }
  return *g_kind;
}

void setKind(DeviceKind k) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_kind = k;
}

bool isPadIdiom() { return kind() == DeviceKind::Pad; }

ScreenBounds mainScreenBounds() {
  switch (kind()) {
    case DeviceKind::Phone: return {320, 480};
    case DeviceKind::TallPhone: return {320, 568};
    case DeviceKind::Pad: return {768, 1024};
  }
  // Reached only for a value outside the three enumerators.
  return {320, 480};
}

std::string systemVersion() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_system_version;
}

void setSystemVersion(std::string version) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_system_version = std::move(version);
}

int processorCount() {
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

std::string languageFromLocale(std::string_view name) {
  size_t cut = name.find_first_of(".@");
  // Cuts off the codeset and modifier: "de_DE.UTF-8" -> "de_DE", "sr@latin" -> "sr".
  if (cut != std::string_view::npos) name = name.substr(0, cut);
  if (name.empty() || name == "C" || name == "POSIX") return "en";
  if (name == "zh_CN" || name == "zh_SG") return "zh-Hans";
  if (name == "zh_TW" || name == "zh_HK" || name == "zh_MO") return "zh-Hant";
  // Keeps the part before '_', or the whole name when there is none: "de_DE" -> "de", "fr" ->
  // "fr".
  return std::string(name.substr(0, name.find('_')));
}

std::vector<std::string> preferredLanguages() {
  auto stored = defaults::UserDefaults::standard()->stringArrayForKey("AppleLanguages");
  // An absent or empty stored list falls through to the environment.
  if (stored && !stored->empty()) return *stored;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    // A variable set to an empty text is skipped, like an unset one.
    if (value && *value) return {languageFromLocale(value)};
  }
  return {"en"};
}

std::string bundleVersion() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_bundle_version.empty() ? std::string(VELK_BUNDLE_VERSION) : g_bundle_version;
}

void setBundleVersion(std::string version) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_bundle_version = std::move(version);
}

std::optional<std::string> bundleInfoValue(std::string_view key) {
  if (key == "CFBundleVersion") return bundleVersion();
  if (key == "CFBundleIdentifier") return std::string(kBundleIdentifier);
  return std::nullopt;
}

std::optional<int64_t> sysctlValue(std::string_view name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Filling on first use means processorCount is read at that moment, not at process start.
  if (!g_sysctl_ready) fillSysctlLocked();
  auto it = g_sysctl.find(name);
  if (it == g_sysctl.end()) return std::nullopt;
  return it->second;
}

void setSysctlValue(std::string_view name, std::optional<int64_t> value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Filled first, so that a later first query does not refill the table and lose this change.
  if (!g_sysctl_ready) fillSysctlLocked();
  if (value)
    g_sysctl[std::string(name)] = *value;
  else if (auto it = g_sysctl.find(name); it != g_sysctl.end())
    g_sysctl.erase(it);
}

void resetSysctlValues() {
  std::lock_guard<std::mutex> lock(g_mutex);
  fillSysctlLocked();
}

std::string executablePath() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The lock is released before the link is read. The /proc/self/exe answer is not cached, and
    // "" comes back when the link cannot be read.
    if (g_executable_path) return *g_executable_path;
  }
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

void setExecutablePath(std::string path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_executable_path = std::move(path);
}

}  // namespace velk::platform::device
