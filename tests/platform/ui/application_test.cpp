// The application: lifecycle calls, remote-control events, and the effects tests read back.
#include <gtest/gtest.h>

#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

// Records each lifecycle call by name, so a repeated call would show up as a duplicate entry.
struct Lifecycle : ApplicationDelegate {
  std::vector<std::string> calls;
  void applicationWillResignActive() override { calls.push_back("resign"); }
  void applicationDidBecomeActive() override { calls.push_back("active"); }
  void applicationWillTerminate() override { calls.push_back("terminate"); }
};

// Records the subtype of every remote-control event this controller gets, so a test can tell which
// controller received it.
struct Remote : ViewController {
  std::vector<int> events;
  void remoteControlReceived(const RemoteControlEvent& e) override { events.push_back(e.subtype); }
};

TEST(Application, LifecycleReachesTheDelegateOncePerChange) {
  UiHarness h;
  Lifecycle d;
  h.app().setDelegate(&d);
  // A second resign while already inactive, and a second becomeActive while active, must not reach
  // the delegate: one entry per change.
  h.resignActive();
  h.resignActive();
  EXPECT_EQ(h.app().state(), ApplicationState::Inactive);
  h.becomeActive();
  h.becomeActive();
  h.app().terminate();
  EXPECT_EQ(d.calls, (std::vector<std::string>{"resign", "active", "terminate"}));
}

TEST(Application, RemoteEventsGoToTheTopControllerOnceReceiving) {
  UiHarness h;
  auto screen = std::make_shared<Remote>();
  h.show(screen);
  // Until beginReceivingRemoteControlEvents is called, sending an event returns false and no
  // controller gets it.
  EXPECT_FALSE(h.app().sendRemoteControlEvent(kRemoteControlTogglePlayPause));
  h.app().beginReceivingRemoteControlEvents();
  EXPECT_TRUE(h.app().sendRemoteControlEvent(kRemoteControlTogglePlayPause));
  auto over = std::make_shared<Remote>();
  // Once a controller is presented over screen, events go to it, and screen keeps only the first
  // event.
  h.present(over);
  EXPECT_TRUE(h.app().sendRemoteControlEvent(kRemoteControlNextTrack));
  EXPECT_EQ(screen->events, std::vector<int>{kRemoteControlTogglePlayPause});
  EXPECT_EQ(over->events, std::vector<int>{kRemoteControlNextTrack});
  // A key window without a controller (the external screen's, showing a picture) passes the
  // events to a window that has one.
  Window external(Rect(0, 0, 640, 480));
  // This key window has no controller, but the pause still reaches over, the top controller of the
  // harness window.
  external.makeKeyAndVisible();
  EXPECT_TRUE(h.app().sendRemoteControlEvent(kRemoteControlPause));
  EXPECT_EQ(over->events, (std::vector<int>{kRemoteControlNextTrack, kRemoteControlPause}));
}

TEST(Application, RecordsOpenedUrlsSoundsAndTheIdleTimer) {
  UiHarness h;
  std::vector<std::string> handled;
  // The comma expression records the URL and then returns true. The empty URL is refused and is
  // neither recorded nor passed to the handler.
  h.app().setURLHandler([&](const std::string& url) { return handled.push_back(url), true; });
  EXPECT_TRUE(h.app().openURL("https://example.invalid/app"));
  EXPECT_FALSE(h.app().openURL(""));
  EXPECT_EQ(h.app().openedURLs(), std::vector<std::string>{"https://example.invalid/app"});
  EXPECT_EQ(handled, h.app().openedURLs());
  h.app().playSystemSound(kSystemSoundVibrate);
  EXPECT_EQ(h.app().playedSystemSounds(), std::vector<uint32_t>{kSystemSoundVibrate});
  EXPECT_FALSE(h.app().isIdleTimerDisabled());
  h.app().setIdleTimerDisabled(true);
  EXPECT_TRUE(h.app().isIdleTimerDisabled());
}

}  // namespace
}  // namespace velk::platform::ui
