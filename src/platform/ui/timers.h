// Timers and delayed calls for screens, on the main loop. Each holds only a weak reference to its
// owner: once the owner is gone it does nothing (a repeating timer then invalidates itself). The
// owner is kept alive while its callback runs. An owner that is already expired when the timer is
// scheduled (weakSelf() inside a constructor gives one) is a toolkit fault: the timer comes back
// invalidated and the fault is reported (tests fail on it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/runloop.h"

namespace velk::platform::ui {

using TimerPtr = std::shared_ptr<platform::Timer>;

TimerPtr scheduleTimer(std::weak_ptr<void> owner, int64_t interval_ms, bool repeats, std::function<void()> fn);
TimerPtr performAfter(std::weak_ptr<void> owner, int64_t delay_ms, std::function<void()> fn);
// Runs fn on the main thread while the owner lives; with wait, returns when it ran (true) or
// could not run (false: loop closed or owner gone).
bool performOnMainThread(std::weak_ptr<void> owner, std::function<void()> fn, bool wait);

// Invalidates a timer (if any) and clears the pointer.
inline void invalidate(TimerPtr& timer) {
  if (timer) timer->invalidate();
  timer.reset();
}

}  // namespace velk::platform::ui
