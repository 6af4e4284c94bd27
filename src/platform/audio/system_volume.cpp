/*
 * Holds one process-wide volume in an atomic; setValue notifies observers, registered under
 * increasing tokens, only when the stored value changes, calling copies taken under the mutex
 * after releasing it.
 */
#include "platform/audio/system_volume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/log.h"

namespace velk::platform::audio {

SystemVolume& SystemVolume::shared() {
  static SystemVolume volume;
  return volume;
}

bool SystemVolume::setValue(float value) {
  if (std::isnan(value)) {
    logf("system volume: refused a value that is not a number");
    return false;
  }
  value = std::clamp(value, 0.0f, 1.0f);
  // Same value after clamping, such as 1.5 while already 1.0: nothing to notify, still a success.
  if (value_.exchange(value, std::memory_order_relaxed) == value) return true;
  std::vector<Observer> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [token, observer] : observers_) observers.push_back(observer);
  }
  // An observer removed after the copy was taken may still get this call.
  for (const auto& observer : observers) observer(value);
  return true;
}

uint64_t SystemVolume::addObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t token = next_token_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void SystemVolume::removeObserver(uint64_t token) {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.erase(token);
}

}  // namespace velk::platform::audio
