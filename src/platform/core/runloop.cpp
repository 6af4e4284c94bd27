/*
 * Builds the main loop on a boost::asio io_context that a work guard keeps alive, with timers held
 * in a mutex-guarded vector beside it rather than as asio timers. runOnce() polls posted handlers,
 * fires due timers, then blocks on the io_context until the next fire date. advance() instead
 * jumps the virtual clock from one fire date to the next. postAndWait() pairs each cross-thread
 * call with a Waiter whose state lets close() release the caller.
 */
#include "platform/core/runloop.h"

#include <algorithm>
#include <chrono>

#include <boost/asio/post.hpp>

#include "platform/core/clock.h"

namespace velk::platform {

namespace {
// Not owned here. The destructor clears it only if it still points at the loop being destroyed.
std::atomic<MainLoop*> g_installed{nullptr};
}

// ---- Timer ----

Timer::Timer(int64_t interval_ms, bool repeats, std::function<void()> fn, int64_t fire_ms,
             uint64_t seq)
    : interval_ms_(interval_ms), repeats_(repeats), fn_(std::move(fn)), fire_ms_(fire_ms),
      seq_(seq) {}

void Timer::invalidate() { valid_.store(false, std::memory_order_release); }

void Timer::fire() {
  if (!isValid()) return;
  // Invalidated before fn runs, so a one-shot's callback already finds the timer spent.
  if (!repeats_) invalidate();
  if (fn_) fn_();
}

// ---- MainLoop ----

MainLoop::MainLoop(Clock clock)
    : clock_(clock), owner_(std::this_thread::get_id()), work_(io_.get_executor()) {}

MainLoop::~MainLoop() {
  close();
  MainLoop* self = this;
  g_installed.compare_exchange_strong(self, nullptr);
}

MainLoop& MainLoop::main() {
  if (MainLoop* loop = g_installed.load()) return *loop;
  static MainLoop fallback;
  return fallback;
}

void MainLoop::setMain(MainLoop* loop) { g_installed.store(loop); }

int64_t MainLoop::now() const {
  return clock_ == Clock::Virtual ? virtual_ms_.load(std::memory_order_acquire) : monotonic_ms();
}

void MainLoop::post(std::function<void()> fn) {
  if (isClosed() || !fn) return;
  // The closed check is repeated inside the handler because close() can come between posting and
  // running.
  boost::asio::post(io_, [this, fn = std::move(fn)]() {
    if (!isClosed()) fn();
  });
}

bool MainLoop::postAndWait(const std::function<void()>& fn) {
  if (isClosed()) return false;
  if (isLoopThread()) {
    if (fn) fn();
    return true;
  }
  // The waiter is shared by the caller, the handler and waiters_, so it lives until the last of
  // them is done. It is registered under mutex_ with a second closed check, so close() cannot miss
  // it.
  auto waiter = std::make_shared<Waiter>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (isClosed()) return false;
    waiters_.push_back(waiter);
  }
  // fn is captured by reference and lives only while this caller waits, which is why the handler
  // must claim kQueued before touching it.
  boost::asio::post(io_, [this, waiter, &fn]() {
    {
      // Claim the call; once abandoned by close() the caller has returned and fn is gone.
      std::lock_guard<std::mutex> lock(waiter->m);
      if (waiter->state != kQueued) return;
      waiter->state = kRunning;
    }
    if (fn) fn();
    finishWaiter(waiter, kRan);
  });
  std::unique_lock<std::mutex> lock(waiter->m);
  // kRunning is not an exit. A close() that comes while fn runs leaves the state alone, so the
  // caller still waits for fn and gets true.
  waiter->cv.wait(lock, [&] { return waiter->state == kRan || waiter->state == kAbandoned; });
  return waiter->state == kRan;
}

void MainLoop::finishWaiter(const std::shared_ptr<Waiter>& w, WaitState state) {
  {
    std::lock_guard<std::mutex> lock(w->m);
    w->state = state;
  }
  w->cv.notify_all();
  std::lock_guard<std::mutex> lock(mutex_);
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), w), waiters_.end());
}

std::shared_ptr<Timer> MainLoop::scheduleTimer(int64_t interval_ms, bool repeats,
                                               std::function<void()> fn) {
  // A repeating timer of interval 0 would spin; the platform takes 0.1 ms, we take 1 ms.
  if (repeats && interval_ms < 1) interval_ms = 1;
  if (interval_ms < 0) interval_ms = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  auto timer =
      std::make_shared<Timer>(interval_ms, repeats, std::move(fn), now() + interval_ms, next_seq_++);
  if (isClosed()) {
    timer->invalidate();
    return timer;
  }
  timers_.push_back(timer);
  // A thread blocked in run_one_for would not see the new timer until its wait ran out. The empty
  // handler wakes it so it recomputes the wait.
  if (!isLoopThread()) boost::asio::post(io_, [] {});  // wake a waiting loop to re-plan
  return timer;
}

std::shared_ptr<Timer> MainLoop::performAfter(int64_t delay_ms, std::function<void()> fn) {
  return scheduleTimer(delay_ms, false, std::move(fn));
}

int64_t MainLoop::nextFireDate() {
  std::lock_guard<std::mutex> lock(mutex_);
  int64_t next = INT64_MAX;
  for (const auto& t : timers_)
    if (t->isValid()) next = std::min(next, t->fireDate_ms());
  return next;
}

size_t MainLoop::fireDueTimers(int64_t now_ms) {
  size_t fired = 0;
  for (;;) {
    std::shared_ptr<Timer> due;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Each pass drops invalid timers and fires only the earliest due one, with ties broken by
      // seq_. The lock is released before the callback, so callbacks may schedule or invalidate
      // timers.
      timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                   [](const auto& t) { return !t->isValid(); }),
                    timers_.end());
      for (const auto& t : timers_) {
        if (t->fireDate_ms() > now_ms) continue;
        if (!due || t->fireDate_ms() < due->fireDate_ms() ||
            (t->fireDate_ms() == due->fireDate_ms() && t->seq_ < due->seq_))
          due = t;
      }
      if (!due) return fired;
      if (due->repeats_) {
        // Keep the phase; firings missed while the loop was busy are skipped.
        int64_t fire = due->fireDate_ms();
        // With interval 100, fire date 1000 and now 1250, missed is 2 and the next date is 1300.
        // The 1100 and 1200 firings are skipped and the phase stays on 1000 plus multiples of 100.
        int64_t missed = (now_ms - fire) / due->interval_ms_;
        due->fire_ms_.store(fire + (missed + 1) * due->interval_ms_);
      } else {
        due->invalidate();
      }
    }
    ++fired;
    if (due->fn_) due->fn_();
    if (isClosed()) return fired;
  }
}

size_t MainLoop::runOnce(int64_t max_wait_ms) {
  if (isClosed()) return 0;
  if (io_.stopped()) io_.restart();
  size_t done = io_.poll();
  done += fireDueTimers(now());
  if (done > 0 || max_wait_ms <= 0 || isClosed()) return done;

  int64_t wait_ms = max_wait_ms;
  if (clock_ == Clock::Real) {
    int64_t next = nextFireDate();
    // With the real clock the wait shrinks to the next timer, clamped to 0..max_wait_ms. A virtual
    // clock moves only through advance(), so there waiting never brings a timer due.
    if (next != INT64_MAX) wait_ms = std::clamp<int64_t>(next - now(), 0, max_wait_ms);
  }
  if (io_.stopped()) io_.restart();
  done += io_.run_one_for(std::chrono::milliseconds(wait_ms));
  done += io_.poll();
  done += fireDueTimers(now());
  return done;
}

void MainLoop::runFor(int64_t ms) {
  if (clock_ == Clock::Virtual) {
    advance(ms);
    return;
  }
  const int64_t end = monotonic_ms() + ms;
  stop_requested_.store(false);
  for (;;) {
    int64_t left = end - monotonic_ms();
    if (left <= 0 || isClosed() || stop_requested_.load()) break;
    runOnce(left);
  }
  runOnce(0);
}

bool MainLoop::runUntil(const std::function<bool()>& pred, int64_t timeout_ms) {
  const int64_t end = monotonic_ms() + timeout_ms;
  for (;;) {
    runOnce(0);
    if (pred()) return true;
    int64_t left = end - monotonic_ms();
    if (left <= 0 || isClosed()) return pred();
    // At most 5 ms per turn, so pred() is rechecked often even when nothing is posted.
    runOnce(std::min<int64_t>(left, 5));
  }
}

void MainLoop::run() {
  stop_requested_.store(false);
  while (!isClosed() && !stop_requested_.load()) runOnce(clock_ == Clock::Real ? 50 : 5);
}

void MainLoop::advance(int64_t ms) {
  if (clock_ != Clock::Virtual) return;
  const int64_t target = virtual_ms_.load() + std::max<int64_t>(ms, 0);
  for (;;) {
    if (io_.stopped()) io_.restart();
    io_.poll();
    int64_t next = nextFireDate();
    // The clock steps to each due timer's date before firing it, so callbacks see now() at their
    // own date. With timers at 30 and 70, advance(100) from 0 fires at 30 and at 70, then settles
    // at 100.
    if (next > target || isClosed()) break;
    // Guards against moving backwards when an overdue timer's date is already past.
    if (next > virtual_ms_.load()) virtual_ms_.store(next, std::memory_order_release);
    fireDueTimers(virtual_ms_.load());
  }
  if (!isClosed()) virtual_ms_.store(target, std::memory_order_release);
  if (io_.stopped()) io_.restart();
  io_.poll();
}

void MainLoop::close() {
  // Only the first call tears down; later calls return at once.
  if (closed_.exchange(true)) return;
  std::vector<std::shared_ptr<Waiter>> waiters;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiters.swap(waiters_);
    timers.swap(timers_);
  }
  for (auto& w : waiters) {
    {
      std::lock_guard<std::mutex> lock(w->m);
      // A waiter whose fn is already running is left for finishWaiter to release with kRan.
      if (w->state == kQueued) w->state = kAbandoned;
    }
    w->cv.notify_all();
  }
  for (auto& t : timers) t->invalidate();
  work_.reset();
  io_.stop();
}

// ---- ScopedMainLoop ----

ScopedMainLoop::ScopedMainLoop(MainLoop::Clock clock) : loop_(std::make_unique<MainLoop>(clock)) {
  MainLoop::setMain(loop_.get());
}

ScopedMainLoop::~ScopedMainLoop() {
  MainLoop::setMain(nullptr);
  loop_.reset();
}

}  // namespace velk::platform
