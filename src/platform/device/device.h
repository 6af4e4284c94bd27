// Facts about the device and the process: kind and screen, OS version, cores, languages, the
// bundle's version, system-control values and the executable's path.
//
// Each fact has a setter so that the app's options and the tests can choose it. Safe from any
// thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::platform::device {

enum class DeviceKind { Phone, TallPhone, Pad };

struct ScreenBounds {
  int width = 0;   // points, portrait
  int height = 0;
};

// The kind: VELK_DEVICE ("phone", "tallphone", "pad") at first use, else a phone.
DeviceKind kind();
void setKind(DeviceKind kind);
// "phone", "tallphone" or "pad"; nothing for any other text.
std::optional<DeviceKind> kindFromName(std::string_view name);
// The tablet user-interface idiom.
bool isPadIdiom();
// The main screen's bounds: phone 320x480, tall phone 320x568, pad 768x1024.
ScreenBounds mainScreenBounds();

// The OS version text: "6.1" unless set.
std::string systemVersion();
void setSystemVersion(std::string version);

// hardware_concurrency, and 1 when that is 0.
int processorCount();

// The user's preferred languages: the settings store's "AppleLanguages" when it holds a list of
// texts, else one entry from LC_ALL, LC_MESSAGES or LANG (the first set): "zh_CN" and "zh_SG"
// give "zh-Hans", "zh_TW", "zh_HK" and "zh_MO" give "zh-Hant", any other gives its language
// ("de_DE.UTF-8" -> "de"), and "C", "POSIX" or nothing gives "en".
std::vector<std::string> preferredLanguages();
// The entry that a locale name gives, as above.
std::string languageFromLocale(std::string_view locale_name);

// The bundle's version text ("CFBundleVersion"): the project's version, a build constant, unless
// set (tests; "" goes back to the build constant).
std::string bundleVersion();
void setBundleVersion(std::string version);
// A value of the bundle's information dictionary by key: "CFBundleVersion" (bundleVersion()),
// "CFBundleIdentifier" (kBundleIdentifier); nothing for any other key.
std::optional<std::string> bundleInfoValue(std::string_view key);

// System-control values by name ("security.mac.proc_enforce", "security.mac.vnode_enforce",
// "hw.ncpu"): nothing for a name the table does not hold. The table starts with both enforcement
// values 1 and "hw.ncpu" = processorCount().
std::optional<int64_t> sysctlValue(std::string_view name);
// Sets a value, or removes it with nothing (so its query fails).
void setSysctlValue(std::string_view name, std::optional<int64_t> value);
// Back to the starting table.
void resetSysctlValues();

// The main executable's path: /proc/self/exe unless set.
std::string executablePath();
void setExecutablePath(std::string path);

}  // namespace velk::platform::device
