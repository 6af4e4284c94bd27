/*
 * Wraps main-loop timers and posted calls so that each holds only a weak reference to its owner,
 * and locks the owner for the length of the callback. A timer asked for with an owner that is
 * already expired is scheduled as a one-shot no-op and invalidated before it is returned, so the
 * caller still gets a timer object.
 */
#include "platform/ui/timers.h"

#include "platform/ui/ui_fault.h"

namespace velk::platform::ui {

TimerPtr scheduleTimer(std::weak_ptr<void> owner, int64_t interval_ms, bool repeats, std::function<void()> fn) {
  if (owner.expired()) {
    // A timer that could never fire: its owner has no shared reference yet (a constructor asked
    // for weakSelf()) or is already gone. Reported, and handed back invalidated.
    reportUiFault("timer scheduled for an owner that cannot be referenced (weakSelf() in a constructor?)");
    TimerPtr dead = MainLoop::main().scheduleTimer(interval_ms, false, [] {});
    dead->invalidate();
    return dead;
  }
  // The callback needs the timer it belongs to, which exists only after scheduling. This shared
  // slot is captured now and filled right after, so a fire that finds the owner gone can
  // invalidate its own timer.
  auto self = std::make_shared<std::weak_ptr<platform::Timer>>();
  TimerPtr timer = MainLoop::main().scheduleTimer(interval_ms, repeats, [owner, fn = std::move(fn), self] {
    std::shared_ptr<void> alive = owner.lock();
    if (!alive) {
      if (auto t = self->lock()) t->invalidate();
      return;
    }
    if (fn) fn();
  });
  *self = timer;
  return timer;
}

TimerPtr performAfter(std::weak_ptr<void> owner, int64_t delay_ms, std::function<void()> fn) {
  return scheduleTimer(std::move(owner), delay_ms, false, std::move(fn));
}

bool performOnMainThread(std::weak_ptr<void> owner, std::function<void()> fn, bool wait) {
  auto call = [owner, fn = std::move(fn)]() mutable -> bool {
    std::shared_ptr<void> alive = owner.lock();
    if (!alive) return false;
    if (fn) fn();
    return true;
  };
  if (!wait) {
    MainLoop::main().post([call]() mutable { call(); });
    return true;
  }
  bool ran = false;
  // ran is captured by reference and read only after postAndWait returns. A false from either the
  // post or the call means fn did not run.
  bool posted = MainLoop::main().postAndWait([&] { ran = call(); });
  return posted && ran;
}

}  // namespace velk::platform::ui
