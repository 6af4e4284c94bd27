// Timers, delayed calls and animation completions on the main loop, and what happens once their
// owner is gone.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/animation.h"
#include "platform/ui/notification_center.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/timers.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

// Holds the count that the timer callbacks bump. The tests own it through a shared_ptr so they can
// drop it and then check that later callbacks never run.
struct Owner {
  int fired = 0;
};

TEST(Timers, RepeatingTimerStopsOnceItsOwnerIsGone) {
  UiHarness h;
  auto owner = std::make_shared<Owner>();
  // The lambda captures a raw pointer, not the shared_ptr. Capturing the shared_ptr would keep the
  // owner alive through the timer the test still holds, and watch.expired() below could never
  // become true.
  TimerPtr timer = scheduleTimer(owner, 1000, true, [o = owner.get()] { ++o->fired; });
  // With a 1000 ms repeat, 3500 ms covers the fires at 1000, 2000 and 3000, so the count is 3.
  h.advance(3500);
  EXPECT_EQ(owner->fired, 3);
  std::weak_ptr<Owner> watch = owner;
  owner.reset();
  h.advance(2000);  // the callback would touch a dead object; it must not run
  EXPECT_TRUE(watch.expired());
  // The test still holds the TimerPtr, yet once the owner is gone the timer reports itself
  // invalid.
  EXPECT_FALSE(timer->isValid());
}

TEST(Timers, DelayedCallAfterTheOwnerIsGoneDoesNothing) {
  UiHarness h;
  int ran = 0;
  auto owner = std::make_shared<Owner>();
  // Both calls are due at 500 ms. Only the one whose owner is still alive when that time comes
  // runs, so ran goes from 0 to 1, not to 2.
  performAfter(owner, 500, [&] { ++ran; });
  auto kept = std::make_shared<Owner>();
  performAfter(kept, 500, [&] { ++ran; });
  owner.reset();
  // One millisecond short of the delay: nothing may run early.
  h.advance(499);
  EXPECT_EQ(ran, 0);
  h.advance(1);
  EXPECT_EQ(ran, 1);
}

TEST(Timers, InvalidatedTimerNeverFires) {
  UiHarness h;
  auto owner = std::make_shared<Owner>();
  TimerPtr timer = scheduleTimer(owner, 100, true, [o = owner.get()] { ++o->fired; });
  h.advance(250);
  // By 250 ms the 100 ms timer has fired at 100 and 200. invalidate stops it and also clears the
  // caller's pointer, so the count stays at 2 after another second.
  invalidate(timer);
  EXPECT_EQ(timer, nullptr);
  h.advance(1000);
  EXPECT_EQ(owner->fired, 2);
}

TEST(Timers, PerformOnMainThreadFromAWorker) {
  UiHarness h;
  auto owner = std::make_shared<Owner>();
  std::atomic<int> result{-1};
  // The bool result is stored as 1 or 0, so -1 means the worker's call has not returned yet.
  std::thread worker([&] { result = performOnMainThread(owner, [&] { owner->fired = 7; }, true) ? 1 : 0; });
  // The block queued by the worker runs on this thread, so the loop is run here until the worker's
  // call returns, giving up after 5000 ms.
  ASSERT_TRUE(h.loop().runUntil([&] { return result.load() != -1; }, 5000));
  worker.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(owner->fired, 7);

  std::weak_ptr<Owner> gone;
  {
    auto temp = std::make_shared<Owner>();
    gone = temp;
  }
  // The weak owner has already expired, so the call returns false without running the block;
  // FAIL() would fail the test if it ran.
  EXPECT_FALSE(performOnMainThread(gone, [] { FAIL(); }, true));
}

TEST(Animation, ModelTakesTheEndValueAtOnceAndRecordsTheRun) {
  UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 100, 100));
  bool finished = false;
  const int64_t start = h.loop().now();
  // The view's weak self is the owner. The change block's values land on the model at once, while
  // the run from the old values to the new ones is recorded on the view.
  animate(v->weakSelf(), 500, [&] {
    v->setAlpha(0);
    v->setCenter(Point{150, 50});
  }, [&](bool f) { finished = f; });
  EXPECT_EQ(v->alpha(), 0);
  EXPECT_EQ(v->center(), (Point{150, 50}));
  ASSERT_FALSE(v->animations().empty());
  // What a window shows half way.
  EXPECT_NEAR(v->presentationAlpha(start + 250), 0.5f, 0.01f);
  // The center x runs from 50, the middle of the 100-wide frame, to 150, so halfway it is 100.
  // Alpha likewise runs from 1 to 0 and gives 0.5.
  EXPECT_NEAR(v->presentationCenter(start + 250).x, 100, 0.5f);
  // The completion is called with true only once the full 500 ms has passed, not at 499.
  h.advance(499);
  EXPECT_FALSE(finished);
  h.advance(1);
  EXPECT_TRUE(finished);
  EXPECT_EQ(v->presentationAlpha(start + 500), 0);
}

TEST(Animation, CompletionDoesNothingOnceItsOwnerIsGone) {
  UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  int completions = 0;
  animate(v->weakSelf(), 300, [&] { v->setAlpha(0); }, [&](bool) { ++completions; });
  // Dropping the only strong reference ends the owner before the 300 ms run is over, so the
  // completion is never called, not even with false.
  v.reset();
  h.advance(1000);
  EXPECT_EQ(completions, 0);
}

// weakSelf() is empty while the constructor runs: a timer scheduled there could never fire.
struct SchedulesInConstructor : View {
  int fired = 0;
  TimerPtr timer;
  SchedulesInConstructor() { timer = performAfter(weakSelf(), 100, [this] { ++fired; }); }
};

TEST(Timers, ATimerWhoseOwnerCannotBeReferencedIsAFault) {
  UiHarness h;
  auto v = std::make_shared<SchedulesInConstructor>();
  // performAfter still hands back a timer object, but it is invalid from the start, never fires,
  // and leaves exactly one fault in the harness, and that fault mentions weakSelf.
  ASSERT_TRUE(v->timer);
  EXPECT_FALSE(v->timer->isValid());
  h.advance(200);
  EXPECT_EQ(v->fired, 0);
  const auto faults = h.takeFaults();
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("weakSelf"), std::string::npos);
}

TEST(Animation, NamedBlockUsesItsDuration) {
  UiHarness h;
  auto v = std::make_shared<View>(Rect(0, 0, 10, 10));
  // Changes made between beginAnimations and commitAnimations take the block's duration. The one
  // record runs from alpha 1, the view's starting value, to 0.25.
  beginAnimations("fade");
  setAnimationDuration_ms(1000);
  v->setAlpha(0.25f);
  commitAnimations();
  ASSERT_EQ(v->animations().size(), 1u);
  EXPECT_EQ(v->animations()[0].duration_ms, 1000);
  EXPECT_EQ(v->animations()[0].from_alpha, 1);
  EXPECT_EQ(v->animations()[0].to_alpha, 0.25f);
  // Outside a block a change is immediate and recorded nowhere.
  v->setAlpha(1);
  EXPECT_EQ(v->animations().size(), 1u);
}

TEST(Notifications, PostReachesMatchingObserversWhileTheyAreHeld) {
  NotificationCenter center;
  int any = 0, named = 0;
  int sender = 0, other = 0;
  // An empty name with a null sender matches every post, so this observer counts all three.
  auto all = center.addObserver("", nullptr, [&](const Notification&) { ++any; });
  // This observer matches only the name Changed from this exact sender address. The post from
  // &other and the one named Else miss it.
  auto mine = center.addObserver("Changed", &sender, [&](const Notification& n) {
    ++named;
    EXPECT_EQ(std::any_cast<int>(n.object), 5);
  });
  center.post("Changed", &sender, 5);
  center.post("Changed", &other, 5);
  center.post("Else", &sender);
  EXPECT_EQ(any, 3);
  EXPECT_EQ(named, 1);
  // Resetting the token returned by addObserver removes the observer, so the next matching post
  // does not reach it.
  mine.reset();
  center.post("Changed", &sender, 5);
  EXPECT_EQ(named, 1);
}

}  // namespace
}  // namespace velk::platform::ui
