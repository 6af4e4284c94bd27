/*
 * Answers device and build questions from platform queries, and reaches the engine through the hub
 * registered for the device kind.
 */
#include "app/app_config.h"

#include "app/app_hub.h"
#include "platform/defaults/text_numbers.h"
#include "platform/device/device.h"

namespace velk {

namespace device = platform::device;

bool AppConfig::isPad() { return device::isPadIdiom(); }

int AppConfig::getNumberOfCores() {
  auto n = device::sysctlValue("hw.ncpu");
  return n ? static_cast<int>(*n) : 1;
}

bool AppConfig::isChinese() {
  auto languages = device::preferredLanguages();
  return !languages.empty() && languages.front() == "zh-Hans";
}

AppHub* AppConfig::getCurrentInstance() {
  // The device idiom, not which hubs are registered, picks the slot: a pad with only a phone hub
  // gets null.
  return AppHub::getInstance(isPad() ? AppHub::Slot::Pad : AppHub::Slot::Phone);
}

AvDecoderLib* AppConfig::getDecoder() {
  AppHub* hub = getCurrentInstance();
  return hub ? hub->avDecoder() : nullptr;
}

bool AppConfig::islongface() {
  auto bounds = device::mainScreenBounds();
  return bounds.height == 568 || bounds.width == 568;
}

float AppConfig::getIOSVersion() {
  return static_cast<float>(platform::doubleValueOfText(device::systemVersion()));
}

std::string AppConfig::appVersionFromBundleVersion(const std::string& version) {
  // Example: "1.2.3" keeps "1." and then appends 2, skips the dot and appends 3, giving "1.23".
  // Text of two characters or fewer is returned unchanged.
  if (version.size() <= 2) return version;
  std::string out = version.substr(0, 2);
  for (size_t i = 2; i < version.size(); ++i)
    if (version[i] != '.') out.push_back(version[i]);
  return out;
}

std::string AppConfig::getAPPVersion() {
  return appVersionFromBundleVersion(device::bundleVersion());
}

}  // namespace velk
