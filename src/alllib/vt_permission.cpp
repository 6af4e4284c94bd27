/*
 * Decides once per process whether the hardware decoder may be used, from the executable path and
 * two kernel security settings, and caches the answer in DecoderAvailable.
 */
#include "alllib/vt_permission.h"

#include <atomic>

#include "platform/device/device.h"

namespace velk {

namespace {

constexpr std::string_view kStoreAppsFolder = "/var/mobile/Applications/";
constexpr size_t kMinStoreAppPathLength = 26;  // longer than 25 characters

std::atomic<int> DecoderAvailable{-1};  // -1 until computed

// A value that cannot be read counts as 0 (enforcement off), as a zeroed number left unwritten.
int64_t sysctlOrZero(std::string_view name) {
  return platform::device::sysctlValue(name).value_or(0);
}

}  // namespace

bool videoToolboxPermitted(std::string_view executable_path, int64_t proc_enforce,
                           int64_t vnode_enforce) {
  // The folder prefix is 25 characters, so the length test needs at least one character after it
  // before the path counts as a store app's.
  const bool store_app = executable_path.size() >= kMinStoreAppPathLength &&
                         executable_path.substr(0, kStoreAppsFolder.size()) == kStoreAppsFolder;
  return !(store_app && proc_enforce != 0 && vnode_enforce != 0);
}

std::string GetDarwinExecutablePath() { return platform::device::executablePath(); }

int DarwinHasVideoToolboxDecoder() {
  int cached = DecoderAvailable.load(std::memory_order_acquire);
  if (cached >= 0) return cached;
  const bool permitted =
      videoToolboxPermitted(GetDarwinExecutablePath(), sysctlOrZero("security.mac.proc_enforce"),
                            sysctlOrZero("security.mac.vnode_enforce"));
  int expected = -1;
  // Only the first thread to finish stores its result. A thread that loses the race returns the
  // value already stored, so every caller gets the same answer.
  DecoderAvailable.compare_exchange_strong(expected, permitted ? 1 : 0, std::memory_order_acq_rel);
  return DecoderAvailable.load(std::memory_order_acquire);
}

}  // namespace velk
