// The main thread's run loop: posted calls, timers, delayed calls and the sockets' io_context.
//
// One MainLoop stands for the phone platform's main run loop. Screens, timers and the HTTP/FTP/SSDP
// sockets run on the thread that pumps it. Engine threads reach it with post() (fire and forget) or
// postAndWait() (run on the main thread and wait; false once the loop is closed, so a worker never
// hangs on a loop that will not run again).
//
// Time comes from a real monotonic clock, or from a virtual clock that tests move with advance(),
// which fires due timers in order. Timers follow the platform's semantics: one-shot or repeating,
// a repeating timer keeps its phase and skips firings it missed while the loop was busy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace velk::platform {

class MainLoop;

// A scheduled callback on a MainLoop. Held by the loop while valid; invalidate() removes it.
class Timer {
 public:
  void invalidate();
  bool isValid() const { return valid_.load(std::memory_order_acquire); }
  bool repeats() const { return repeats_; }
  int64_t interval_ms() const { return interval_ms_; }
  // Loop time of the next firing.
  int64_t fireDate_ms() const { return fire_ms_.load(std::memory_order_relaxed); }
  // Runs the callback now without changing the schedule; a one-shot timer is then invalidated.
  void fire();

  Timer(int64_t interval_ms, bool repeats, std::function<void()> fn, int64_t fire_ms, uint64_t seq);

 private:
  friend class MainLoop;
  const int64_t interval_ms_;
  const bool repeats_;
  std::function<void()> fn_;  // touched on the loop thread only
  std::atomic<int64_t> fire_ms_;
  std::atomic<bool> valid_{true};
  const uint64_t seq_;  // scheduling order, breaks ties between equal fire dates
};

class MainLoop {
 public:
  enum class Clock { Real, Virtual };

  explicit MainLoop(Clock clock = Clock::Real);
  ~MainLoop();
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // The process-wide loop: the one installed with setMain, else a real-clock loop made on first
  // use and bound to the thread that first asked for it.
  static MainLoop& main();
  static void setMain(MainLoop* loop);

  // The loop thread is the one that constructed the loop, or the last to call bindToCurrentThread.
  bool isLoopThread() const { return std::this_thread::get_id() == owner_.load(); }
  void bindToCurrentThread() { owner_.store(std::this_thread::get_id()); }

  // Runs fn on the loop thread at its next turn. Dropped once the loop is closed.
  void post(std::function<void()> fn);
  // Runs fn on the loop thread and waits for it; inline when called on the loop thread.
  // Returns false (fn not run) once the loop is closed, also when it closes while waiting.
  bool postAndWait(const std::function<void()>& fn);

  std::shared_ptr<Timer> scheduleTimer(int64_t interval_ms, bool repeats, std::function<void()> fn);
  std::shared_ptr<Timer> performAfter(int64_t delay_ms, std::function<void()> fn);

  // Loop time in milliseconds: the monotonic clock, or the virtual clock.
  int64_t now() const;
  bool isVirtual() const { return clock_ == Clock::Virtual; }
  // Virtual clock only: moves time forward by ms, firing due timers in order (and running posted
  // calls between them).
  void advance(int64_t ms);

  boost::asio::io_context& io() { return io_; }

  // Runs what is ready (posted calls, socket handlers, due timers); with max_wait_ms > 0 waits up to
  // that long for something to do when nothing was ready. Returns how many things ran.
  size_t runOnce(int64_t max_wait_ms = 0);
  // Pumps for ms of real time (virtual clock: advances it by ms).
  void runFor(int64_t ms);
  // Pumps until pred() holds or timeout_ms of real time passed (the virtual clock does not move).
  bool runUntil(const std::function<bool()>& pred, int64_t timeout_ms);
  // Pumps until stop() or close().
  void run();
  void stop() { stop_requested_.store(true); io_.stop(); }

  // After close nothing posted runs, waiters are released with false, timers are dropped.
  void close();
  bool isClosed() const { return closed_.load(std::memory_order_acquire); }

 private:
  enum WaitState { kQueued, kRunning, kRan, kAbandoned };
  struct Waiter {
    std::mutex m;  // guards state
    std::condition_variable cv;
    WaitState state = kQueued;
  };

  size_t fireDueTimers(int64_t now_ms);
  int64_t nextFireDate();
  void finishWaiter(const std::shared_ptr<Waiter>& w, WaitState state);

  const Clock clock_;
  std::atomic<std::thread::id> owner_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<int64_t> virtual_ms_{0};

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;

  std::mutex mutex_;  // guards timers_, waiters_, next_seq_
  std::vector<std::shared_ptr<Timer>> timers_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
  uint64_t next_seq_ = 0;
};

// Installs a loop as MainLoop::main() for the life of the object (tests).
class ScopedMainLoop {
 public:
  explicit ScopedMainLoop(MainLoop::Clock clock = MainLoop::Clock::Real);
  ~ScopedMainLoop();
  MainLoop& loop() { return *loop_; }
  MainLoop* operator->() { return loop_.get(); }

 private:
  std::unique_ptr<MainLoop> loop_;
};

}  // namespace velk::platform
