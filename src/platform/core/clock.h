// The monotonic clock the engine and the screens measure time with.
#pragma once

#include <chrono>
#include <cstdint>

namespace velk {

// Milliseconds since an arbitrary fixed point; never goes backwards.
inline int64_t monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline int64_t monotonic_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace velk
