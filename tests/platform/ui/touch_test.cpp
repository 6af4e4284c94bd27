// Taps reach the view a finger lands on: hit testing, controls and their events.
#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/slider.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

// Two nested buttons, with front inside back, each counting its own touch-up-inside events. The
// constructor shows the controller, so the taps go through a live window.
struct Screen1 {
  std::shared_ptr<ViewController> vc = std::make_shared<ViewController>();
  std::shared_ptr<Button> back = std::make_shared<Button>(Rect(20, 100, 200, 100));
  std::shared_ptr<Button> front = std::make_shared<Button>(Rect(40, 20, 100, 40));
  int back_taps = 0, front_taps = 0;

  explicit Screen1(UiHarness& h) {
    back->addAction(kControlEventTouchUpInside, [this](Control&) { ++back_taps; });
    front->addAction(kControlEventTouchUpInside, [this](Control&) { ++front_taps; });
    vc->view().addSubview(back);
    back->addSubview(front);
    h.show(vc);
  }
};

TEST(HitTest, SkipsHiddenTransparentAndNonInteractiveViews) {
  struct Case {
    const char* what;
    std::function<void(View&)> change;
    bool front_gets_it;
  };
  // Each case changes only front and then taps at front's place. Whatever front refuses falls to
  // back beneath it. The two alpha cases sit on either side of 0.01.
  const Case cases[] = {
      {"visible", [](View&) {}, true},
      {"hidden", [](View& v) { v.setHidden(true); }, false},
      {"alpha below 0.01", [](View& v) { v.setAlpha(0.005f); }, false},
      {"alpha just visible", [](View& v) { v.setAlpha(0.02f); }, true},
      {"no interaction", [](View& v) { v.setUserInteractionEnabled(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh harness and screen for each case keep one case's taps out of the next case's counts.
    UiHarness h;
    Screen1 s(h);
    c.change(*s.front);
    EXPECT_EQ(h.tap(*s.front), c.front_gets_it) << h.describe();
    EXPECT_EQ(s.front_taps, c.front_gets_it ? 1 : 0);
    // What the front view lets through lands on the view behind it.
    EXPECT_EQ(s.back_taps, c.front_gets_it ? 0 : 1);
  }
}

TEST(HitTest, HiddenOrNonInteractiveParentHidesItsWholeSubtree) {
  for (bool hide : {true, false}) {
    UiHarness h;
    Screen1 s(h);
    if (hide) s.back->setHidden(true);
    else s.back->setUserInteractionEnabled(false);
    EXPECT_FALSE(h.tap(*s.front));
    EXPECT_EQ(s.front_taps + s.back_taps, 0);
    // With back out of the way, the hit at front's center falls through to the controller's root
    // view.
    EXPECT_EQ(h.hitAt(testing::windowCenter(*s.front)), &s.vc->view());
  }
}

TEST(HitTest, CoveredViewGetsNothingAndBringToFrontUncoversIt) {
  UiHarness h;
  Screen1 s(h);
  auto cover = std::make_shared<View>(Rect(0, 0, 320, 300));
  s.vc->view().addSubview(cover);
  EXPECT_FALSE(h.tap(*s.front));
  EXPECT_EQ(s.front_taps, 0);
  // cover was added last, so it is on top and takes the tap. Sending it to the back leaves front
  // uppermost again.
  s.vc->view().sendSubviewToBack(cover.get());
  EXPECT_TRUE(h.tap(*s.front));
  EXPECT_EQ(s.front_taps, 1);
}

TEST(HitTest, PointsOutsideTheSuperviewMissEvenInsideAChild) {
  UiHarness h;
  Screen1 s(h);
  // The child sticks out of its parent; the part outside is not hit.
  s.front->setFrame(Rect(150, 10, 100, 40));
  // In back's coordinates front now spans x 150 to 250, while back is only 200 wide. Window x 240
  // lands in the part that sticks out and misses; x 200 lies in both views.
  EXPECT_NE(h.hitAt(Point{240, 150}), s.front.get());
  EXPECT_EQ(h.hitAt(Point{200, 150}), s.front.get());
}

TEST(Controls, ButtonSendsDownUpInsideAndUpOutside) {
  UiHarness h;
  auto vc = std::make_shared<ViewController>();
  auto b = std::make_shared<Button>(Rect(10, 100, 100, 40));
  vc->view().addSubview(b);
  std::vector<std::string> events;
  b->addAction(kControlEventTouchDown, [&](Control& c) {
    events.push_back("down");
    EXPECT_TRUE(c.isHighlighted());
  });
  b->addAction(kControlEventTouchUpInside, [&](Control&) { events.push_back("inside"); });
  b->addAction(kControlEventTouchUpOutside, [&](Control&) { events.push_back("outside"); });
  h.show(vc);

  // A plain tap gives down, then inside. The highlight set for the down is cleared again after the
  // lift.
  EXPECT_TRUE(h.tap(*b));
  EXPECT_FALSE(b->isHighlighted());
  // Released well away from the button (beyond the slop around it).
  h.drag(Point{60, 140}, Point{300, 400});
  EXPECT_EQ(events, (std::vector<std::string>{"down", "inside", "down", "outside"}));

  events.clear();
  // A disabled button sends no events at all, not even down.
  b->setEnabled(false);
  h.tap(*b);
  EXPECT_TRUE(events.empty());
}

TEST(Controls, SliderFollowsTheFingerAndReportsWhileContinuous) {
  for (bool continuous : {true, false}) {
    SCOPED_TRACE(continuous);
    UiHarness h;
    auto vc = std::make_shared<ViewController>();
    auto slider = std::make_shared<Slider>(Rect(10, 100, 300, 23));
    slider->setContinuous(continuous);
    vc->view().addSubview(slider);
    int changes = 0;
    bool highlighted_while_dragged = false;
    slider->addAction(kControlEventValueChanged, [&](Control& c) {
      ++changes;
      highlighted_while_dragged |= c.isHighlighted();
    });
    h.show(vc);
    // A continuous slider reports values during the drag while it is highlighted. A non-continuous
    // one reports once, at the lift. Either way it ends near 0.75 and unhighlighted.
    h.slide(*slider, 0.75f);
    EXPECT_NEAR(slider->value(), 0.75f, 0.01f);
    EXPECT_FALSE(slider->isHighlighted());
    if (continuous) {
      EXPECT_GT(changes, 1);
      EXPECT_TRUE(highlighted_while_dragged);
    } else {
      EXPECT_EQ(changes, 1);
    }
    // Dragging past the end stops at the maximum.
    h.slide(*slider, 3.0f);
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  }
}

TEST(Controls, TapRecogniserCountsTapsAndCancelsTheViewsTouch) {
  UiHarness h;
  auto vc = std::make_shared<ViewController>();
  auto b = std::make_shared<Button>(Rect(10, 100, 100, 40));
  vc->view().addSubview(b);
  int doubles = 0, ups = 0;
  auto r = std::make_shared<TapGestureRecognizer>([&](TapGestureRecognizer&) { ++doubles; });
  r->numberOfTapsRequired = 2;
  vc->view().addGestureRecognizer(r);
  b->addAction(kControlEventTouchUpInside, [&](Control&) { ++ups; });
  h.show(vc);
  // The recogniser needs two taps, so a single tap reaches the button as an ordinary
  // touch-up-inside.
  h.tap(*b, 1);
  EXPECT_EQ(doubles, 0);
  EXPECT_EQ(ups, 1);
  // On the double tap the recogniser fires and cancels the button's touch, so ups stays at 1.
  h.tap(*b, 2);
  EXPECT_EQ(doubles, 1);
  EXPECT_EQ(ups, 1);  // the recogniser took the second tap
  // A finger that moves is no tap.
  h.drag(Point{20, 300}, Point{80, 300});
  EXPECT_EQ(doubles, 1);
}

// The tap count a view sees: kept while the finger stays within the slop, 0 from the first move
// beyond it to the lift, even when the finger comes back to where it went down.
TEST(Touches, AFingerThatMovedBeyondTheSlopIsNoTap) {
  // Logs the tapCount of every Began, Moved and Ended touch, so each expected list holds one entry
  // per phase sent.
  struct Recorder : View {
    using View::View;
    std::vector<int> counts;
    void touchesBegan(const Touch& t) override { counts.push_back(t.tapCount); }
    void touchesMoved(const Touch& t) override { counts.push_back(t.tapCount); }
    void touchesEnded(const Touch& t) override { counts.push_back(t.tapCount); }
  };
  UiHarness h;
  auto vc = std::make_shared<ViewController>();
  auto v = std::make_shared<Recorder>(Rect(0, 0, 320, 480));
  vc->view().addSubview(v);
  h.show(vc);
  const struct {
    const char* name;
    std::vector<Point> moves;
    int taps;
    std::vector<int> expected;
  } cases[] = {
      {"still", {}, 2, {2, 2}},
      {"a wiggle within the slop", {{105, 200}, {100, 210}}, 1, {1, 1, 1, 1}},
      {"a drag", {{105, 200}, {150, 200}}, 1, {1, 1, 0, 0}},
      {"out and back", {{100, 250}, {100, 200}}, 2, {2, 0, 0, 0}},
  };
  // Each case goes down at (100,200). The wiggle stays within 10 points and keeps its count. The
  // drag's second move, 50 points away, zeroes the count from then on. Out and back zeroes it at
  // the 50-point move and stays 0 after the return.
  for (const auto& c : cases) {
    v->counts.clear();
    h.window().sendTouch(TouchPhase::Began, Point{100, 200}, c.taps);
    for (Point p : c.moves) h.window().sendTouch(TouchPhase::Moved, p, c.taps);
    // Ended is sent where the last move left the finger, or at the start point when there were no
    // moves.
    h.window().sendTouch(TouchPhase::Ended, c.moves.empty() ? Point{100, 200} : c.moves.back(), c.taps);
    EXPECT_EQ(v->counts, c.expected) << c.name;
  }
}

TEST(Controls, IgnoringInteractionDropsTaps) {
  UiHarness h;
  auto vc = std::make_shared<ViewController>();
  auto b = std::make_shared<Button>(Rect(10, 100, 100, 40));
  vc->view().addSubview(b);
  int ups = 0;
  b->addAction(kControlEventTouchUpInside, [&](Control&) { ++ups; });
  h.show(vc);
  // While interaction is ignored, taps are dropped, not queued. After the end call one more tap
  // brings ups to 1, not 2.
  h.app().beginIgnoringInteractionEvents();
  h.tap(*b);
  EXPECT_EQ(ups, 0);
  h.app().endIgnoringInteractionEvents();
  h.tap(*b);
  EXPECT_EQ(ups, 1);
}

}  // namespace
}  // namespace velk::platform::ui
