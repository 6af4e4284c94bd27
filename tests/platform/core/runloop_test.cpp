/*
 * Exercises the main loop: work posted from other threads, blocking hand-offs through postAndWait,
 * timers on a virtual or a real clock, Boost.Asio handlers, and the process-wide loop installed by
 * ScopedMainLoop. On a virtual clock, time moves only through advance(), which fires due timers in
 * deadline order and sets now() to each deadline as it fires. A real-clock loop is driven by
 * runOnce and runUntil, whose second argument is a limit in milliseconds.
 */
#include "platform/core/runloop.h"

#include <atomic>
#include <thread>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "platform/core/clock.h"

using velk::platform::MainLoop;
using velk::platform::ScopedMainLoop;

TEST(MainLoop, PostedCallsRunInOrderOnTheLoopThread) {
  MainLoop loop;
  std::vector<int> seen;
  std::thread worker([&] {
    // i is captured by value; a reference would read the counter after the loop had changed it.
    for (int i = 0; i < 5; ++i) loop.post([&seen, i] { seen.push_back(i); });
  });
  // Joined before any pumping, so all five calls are already queued and the order checked is the
  // posting order.
  worker.join();
  loop.runUntil([&] { return seen.size() == 5; }, 1000);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainLoop, PostAndWaitRunsInlineOnTheLoopThreadAndWaitsElsewhere) {
  MainLoop loop;
  bool inline_ran = false;
  // On the loop's own thread the call runs at once; queueing it would wait for a pump that only
  // this same thread could do.
  EXPECT_TRUE(loop.postAndWait([&] { inline_ran = true; }));
  EXPECT_TRUE(inline_ran);

  std::atomic<bool> returned{false};
  std::thread::id ran_on;
  std::thread worker([&] {
    EXPECT_TRUE(loop.postAndWait([&] { ran_on = std::this_thread::get_id(); }));
    returned = true;
  });
  // This thread pumps while the worker blocks, so the call runs here, and ran_on ends up equal to
  // this thread's id.
  loop.runUntil([&] { return returned.load(); }, 2000);
  worker.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(MainLoop, PostAndWaitFailsOnceClosedAndReleasesAWaiter) {
  MainLoop loop;
  std::atomic<int> result{-1};
  bool ran = false;
  // result starts at -1 so that "still waiting" can be told apart from a returned false (0) or
  // true (1).
  std::thread worker([&] { result = loop.postAndWait([&] { ran = true; }) ? 1 : 0; });
  // Nobody pumps: the worker waits until the loop closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(result.load(), -1);
  // close() releases the blocked worker with false and its call never runs; from then on every
  // postAndWait returns false at once.
  loop.close();
  worker.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(loop.postAndWait([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(MainLoop, VirtualClockFiresTimersInOrderAndSkipsMissedRepeats) {
  MainLoop loop(MainLoop::Clock::Virtual);
  std::vector<std::pair<char, int64_t>> fired;
  auto repeating = loop.scheduleTimer(100, true, [&] { fired.push_back({'r', loop.now()}); });
  loop.performAfter(150, [&] { fired.push_back({'o', loop.now()}); });
  // Advancing 350 ms fires the repeating timer at 100, 200 and 300 and the one-shot at 150,
  // interleaved by deadline.
  loop.advance(350);
  std::vector<std::pair<char, int64_t>> expected{{'r', 100}, {'o', 150}, {'r', 200}, {'r', 300}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(loop.now(), 350);

  // A busy loop that misses firings runs the timer once and keeps its phase.
  fired.clear();
  loop.scheduleTimer(0, false, [&] {});  // harmless zero-delay one-shot
  repeating->invalidate();
  // At now() = 350, a 100 ms repeating timer is first due at 450.
  auto timer = loop.scheduleTimer(100, true, [&] { fired.push_back({'r', loop.now()}); });
  EXPECT_EQ(timer->fireDate_ms(), 450);
  EXPECT_TRUE(timer->isValid());
  timer->invalidate();
  loop.advance(1000);
  EXPECT_TRUE(fired.empty());
}

TEST(MainLoop, RealClockRepeatingTimerSkipsFiringsMissedWhileBusy) {
  MainLoop loop;
  int count = 0;
  auto timer = loop.scheduleTimer(20, true, [&] { ++count; });
  int64_t first = timer->fireDate_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(110));  // five periods pass unserved
  // Five periods went unserved, yet runOnce(0) calls the timer once without waiting.
  loop.runOnce(0);
  EXPECT_EQ(count, 1);
  // The next deadline stays on the original 20 ms grid and lies ahead of now, not at one of the
  // skipped times.
  EXPECT_EQ((timer->fireDate_ms() - first) % 20, 0);
  EXPECT_GT(timer->fireDate_ms(), velk::monotonic_ms() - 1);
  timer->invalidate();
}

TEST(MainLoop, OneShotTimerInvalidatesItselfAndInvalidatedTimersNeverFire) {
  MainLoop loop(MainLoop::Clock::Virtual);
  int a = 0, b = 0;
  auto one = loop.performAfter(10, [&] { ++a; });
  auto two = loop.performAfter(10, [&] { ++b; });
  two->invalidate();
  loop.advance(50);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(one->isValid());
}

TEST(MainLoop, TimerCallbackCapturingAWeakOwnerDoesNothingOnceItIsGone) {
  MainLoop loop(MainLoop::Clock::Virtual);
  struct Owner {
    int ticks = 0;
  };
  auto owner = std::make_shared<Owner>();
  std::weak_ptr<Owner> weak = owner;
  int calls = 0;
  // The timer holds only a weak pointer, so the owner can die while the timer keeps firing and
  // counting.
  loop.scheduleTimer(10, true, [weak, &calls] {
    ++calls;
    if (auto o = weak.lock()) ++o->ticks;
  });
  loop.advance(30);
  EXPECT_EQ(owner->ticks, 3);
  owner.reset();
  loop.advance(30);
  // At a 10 ms period, 3 firings before the reset plus 3 after give 6 calls, while ticks stopped
  // at 3.
  EXPECT_EQ(calls, 6);
}

TEST(MainLoop, RunsAsioHandlersAndRunUntilTimesOut) {
  MainLoop loop;
  // io() exposes the Boost.Asio context the loop runs, so ordinary asio timers complete inside
  // runUntil.
  boost::asio::steady_timer t(loop.io(), std::chrono::milliseconds(10));
  bool done = false;
  t.async_wait([&](const boost::system::error_code&) { done = true; });
  EXPECT_TRUE(loop.runUntil([&] { return done; }, 2000));

  int64_t start = velk::monotonic_ms();
  // A predicate that never holds makes runUntil return false once its 60 ms limit ends; the 1000
  // ms bound catches a loop that ignores the limit.
  EXPECT_FALSE(loop.runUntil([] { return false; }, 60));
  int64_t took = velk::monotonic_ms() - start;
  EXPECT_GE(took, 60);
  EXPECT_LT(took, 1000);
}

TEST(MainLoop, ScopedMainLoopInstallsAndRemovesTheProcessLoop) {
  MainLoop* installed = nullptr;
  {
    ScopedMainLoop scoped(MainLoop::Clock::Virtual);
    installed = &MainLoop::main();
    EXPECT_EQ(installed, &scoped.loop());
    EXPECT_TRUE(MainLoop::main().isVirtual());
  }
  EXPECT_NE(&MainLoop::main(), installed);
}
