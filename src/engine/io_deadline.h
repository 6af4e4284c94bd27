// A bound on the blocking FFmpeg I/O of the calling thread for the life of a scope.
#pragma once

#include "avdecoder/alllib.h"
#include "platform/core/clock.h"

namespace velk {

// While it lives, FFmpeg I/O on this thread fails once limit_ms have passed (set_io_deadline);
// a limit of 0 or less sets no bound.
class IoDeadlineScope {
 public:
  explicit IoDeadlineScope(int limit_ms) : limit_ms_(limit_ms) {
    if (limit_ms_ > 0) set_io_deadline(monotonic_ms() + limit_ms_);
  }
  ~IoDeadlineScope() {
    if (limit_ms_ > 0) set_io_deadline(0);
  }
  IoDeadlineScope(const IoDeadlineScope&) = delete;
  IoDeadlineScope& operator=(const IoDeadlineScope&) = delete;

 private:
  const int limit_ms_;
};

}  // namespace velk
