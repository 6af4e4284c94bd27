// The gesture layer driven by one finger through the UI harness, with a fake player screen that
// records the calls it receives.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/data_helper.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "player/control_view.h"
#include "support/paths.h"

namespace {

using velk::ControlView;
using velk::DataHelper;
using velk::platform::ui::Point;
using velk::platform::ui::Rect;
using velk::platform::ui::TouchPhase;
using velk::platform::ui::ViewController;
using velk::platform::ui::testing::UiHarness;
using Calls = std::vector<std::string>;

class FakeScreen : public velk::ControlViewDelegate {
 public:
  Calls calls;
  Calls take() { return std::exchange(calls, {}); }

  void startSeeking() override { calls.push_back("startSeeking"); }
  void forwardByValue(float s) override { calls.push_back("forwardByValue " + number(s)); }
  void startPlayAfterForward() override { calls.push_back("startPlayAfterForward"); }
  void addVolume(float d) override { calls.push_back("addVolume " + number(d)); }
  void setIsUpDown(bool b) override { calls.push_back(b ? "setIsUpDown YES" : "setIsUpDown NO"); }
  void toggleZoom() override { calls.push_back("toggleZoom"); }
  void startHideTimer() override { calls.push_back("startHideTimer"); }
  void stopHideTimer() override { calls.push_back("stopHideTimer"); }

 private:
  static std::string number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+.2f", v);
    return buf;
  }
};

class ControlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DataHelper::setUseGesture(true);
    auto vc = std::make_shared<ViewController>();
    ui.show(vc);
    layer = std::make_shared<ControlView>(vc->view().bounds());
    vc->view().addSubview(layer);
    layer->setControllerDel(&screen);
  }

  // A finger down at `from` (one tap, as every touch starts), moved through each point in turn,
  // then lifted or cancelled. A drag beyond the toolkit's tap slop is no tap at its lift.
  void drag(Point from, const std::vector<Point>& moves, TouchPhase last = TouchPhase::Ended) {
    ui.window().sendTouch(TouchPhase::Began, from, 1);
    for (Point p : moves) ui.window().sendTouch(TouchPhase::Moved, p, 1);
    ui.window().sendTouch(last, moves.empty() ? from : moves.back(), 1);
  }

  Point inLayer(Point window_point) const { return layer->convertPointFrom(window_point, nullptr); }

  velk::test::ScopedDeviceRoot device_root;
  UiHarness ui;
  FakeScreen screen;
  std::shared_ptr<ControlView> layer;
};

const Point kStart{100, 200};
Point by(float dx, float dy) { return Point{kStart.x + dx, kStart.y + dy}; }

// What one move from the finger's start sends, before the finger lifts. The 0.1 added to both
// differences makes the judgement lean: 6 right and 3 down is horizontal (5.9 / 2.9) while 6 left
// and 3 up is not (6.1 / 3.1).
TEST_F(ControlViewTest, OneMoveSendsWhatItsDirectionDecides) {
  struct Case {
    const char* name;
    float dx, dy;
    Calls calls;
  };
  const Calls seek_right{"startSeeking", "forwardByValue +2.00"};
  const Calls seek_left{"startSeeking", "forwardByValue -2.00"};
  const Calls louder{"setIsUpDown YES", "addVolume +0.02"};
  const Calls quieter{"setIsUpDown YES", "addVolume -0.02"};
  const std::vector<Case> cases = {
      {"10 right, 1 down", 10, 1, seek_right},
      {"10 left, 1 up", -10, -1, seek_left},
      {"5 right, straight", 5, 0, seek_right},
      {"3 right, 2 down: diagonal", 3, 2, {}},
      {"6 right, 3 down", 6, 3, seek_right},
      {"6 left, 3 up: diagonal", -6, -3, {}},
      {"1 right, 10 up", 1, -10, louder},
      {"1 left, 10 down", -1, 10, quieter},
      {"straight down", 0, 5, quieter},
      {"3 right, 6 down", 3, 6, quieter},
      {"3 left, 6 up: diagonal", -3, -6, {}},
      {"0.1 right, no vertical move: counts as up", 0.1f, 0, louder},
      {"no move", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.window().sendTouch(TouchPhase::Began, kStart, 1);
    ui.window().sendTouch(TouchPhase::Moved, by(c.dx, c.dy), 1);
    EXPECT_EQ(screen.take(), c.calls);
    ui.window().sendTouch(TouchPhase::Ended, by(c.dx, c.dy), 1);
    screen.take();
  }
}

TEST_F(ControlViewTest, HorizontalDragSeeksOnceAndCompletesAtLift) {
  drag(kStart, {by(10, 0), by(20, 1), by(10, 0)});
  EXPECT_EQ(screen.take(), (Calls{"startSeeking", "forwardByValue +2.00", "forwardByValue +2.00",
                                  "forwardByValue -2.00", "startPlayAfterForward", "setIsUpDown NO"}));
  EXPECT_FALSE(layer->isSeeking());
  EXPECT_EQ(layer->curMode(), ControlView::kModeNone);
}

// Turning vertical does not change the volume, and the dropped move keeps the reference point:
// the last move is diagonal against (110, 200), though it would be horizontal against (110, 230).
TEST_F(ControlViewTest, SeekDragIgnoresVerticalMovesAndKeepsTheirReference) {
  ui.window().sendTouch(TouchPhase::Began, kStart, 1);
  ui.window().sendTouch(TouchPhase::Moved, by(10, 0), 1);
  ui.window().sendTouch(TouchPhase::Moved, by(10, 30), 1);
  EXPECT_EQ(layer->mystartTouchPosition(), inLayer(by(10, 0)));
  ui.window().sendTouch(TouchPhase::Moved, by(50, 35), 1);
  ui.window().sendTouch(TouchPhase::Ended, by(50, 35), 1);
  EXPECT_EQ(screen.take(), (Calls{"startSeeking", "forwardByValue +2.00", "setIsUpDown YES",
                                  "startPlayAfterForward", "setIsUpDown NO"}));

  // The next drag decides its direction afresh.
  drag(kStart, {by(0, -12)});
  EXPECT_EQ(screen.take(), (Calls{"setIsUpDown YES", "addVolume +0.02", "setIsUpDown NO"}));
}

TEST_F(ControlViewTest, VolumeDragIgnoresHorizontalMovesAndNeverSeeks) {
  // The last move is vertical against (100, 210), where the dropped move left the reference.
  drag(kStart, {by(0, 10), by(30, 10), by(2, 20)});
  EXPECT_EQ(screen.take(), (Calls{"setIsUpDown YES", "addVolume -0.02", "setIsUpDown YES",
                                  "addVolume -0.02", "setIsUpDown NO"}));
}

TEST_F(ControlViewTest, TapTogglesControlsAndDoubleTapOnlyZooms) {
  ASSERT_TRUE(ui.tap(*layer));
  EXPECT_EQ(screen.take(), (Calls{"startHideTimer", "setIsUpDown NO"}));
  ASSERT_TRUE(ui.tap(*layer, 2));
  EXPECT_EQ(screen.take(), (Calls{"toggleZoom", "stopHideTimer", "setIsUpDown NO"}));
}

TEST_F(ControlViewTest, WithGesturesOffDragsDoNothingButTapsWork) {
  DataHelper::setUseGesture(false);
  drag(kStart, {by(10, 0), by(10, 20)});
  EXPECT_EQ(screen.take(), (Calls{"setIsUpDown NO"}));
  EXPECT_EQ(layer->mystartTouchPosition(), inLayer(by(10, 20)));
  ASSERT_TRUE(ui.tap(*layer));
  ASSERT_TRUE(ui.tap(*layer, 2));
  EXPECT_EQ(screen.take(), (Calls{"startHideTimer", "setIsUpDown NO", "toggleZoom", "stopHideTimer",
                                  "setIsUpDown NO"}));
}

// A drag as a finger makes it (one tap at touch-down) neither toggles the controls nor zooms at
// its lift; a small wiggle still taps.
TEST_F(ControlViewTest, ADragIsNoTapButAWiggleIs) {
  ui.drag(kStart, by(0, -40));
  EXPECT_EQ(screen.take(), (Calls{"setIsUpDown YES", "addVolume +0.02", "setIsUpDown YES", "addVolume +0.02",
                                  "setIsUpDown YES", "addVolume +0.02", "setIsUpDown YES", "addVolume +0.02",
                                  "setIsUpDown YES", "addVolume +0.02", "setIsUpDown NO"}));
  drag(kStart, {by(3, 0)});
  EXPECT_EQ(screen.take(), (Calls{"startSeeking", "forwardByValue +2.00", "startHideTimer", "startPlayAfterForward",
                                  "setIsUpDown NO"}));
}

// A cancelled touch (the app ignoring touches mid-drag) is no tap, but the seek it started
// completes and the next drag is not bound to its direction.
TEST_F(ControlViewTest, CancelledSeekDragCompletesTheSeek) {
  drag(kStart, {by(-10, 0)}, TouchPhase::Cancelled);
  EXPECT_EQ(screen.take(), (Calls{"startSeeking", "forwardByValue -2.00", "startPlayAfterForward",
                                  "setIsUpDown NO"}));
  drag(kStart, {by(0, 12)});
  EXPECT_EQ(screen.take(), (Calls{"setIsUpDown YES", "addVolume -0.02", "setIsUpDown NO"}));
}

}  // namespace
