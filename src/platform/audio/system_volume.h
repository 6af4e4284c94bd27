// The system volume: one value 0..1 for the whole process, with observers. Every audio output
// queue applies it to what it plays (as the device's own volume comes after the app's sound), and
// the system player applies it to playbin.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace velk::platform::audio {

class SystemVolume {
 public:
  using Observer = std::function<void(float value)>;

  // The process-wide volume (1.0 at start).
  static SystemVolume& shared();

  SystemVolume() = default;
  SystemVolume(const SystemVolume&) = delete;
  SystemVolume& operator=(const SystemVolume&) = delete;

  float value() const { return value_.load(std::memory_order_relaxed); }
  // Clamps into 0..1 and tells every observer when the value changed (on the caller's thread,
  // outside the lock). A value that is not a number is refused: false, nothing changes.
  bool setValue(float value);

  // Returns a token for removeObserver.
  uint64_t addObserver(Observer observer);
  void removeObserver(uint64_t token);

 private:
  std::atomic<float> value_{1.0f};
  std::mutex mutex_;  // guards observers_ and next_token_
  std::map<uint64_t, Observer> observers_;
  uint64_t next_token_ = 1;
};

}  // namespace velk::platform::audio
