// What the app's shell tests share: a fresh device root with a harness of a device kind, and a
// player screen double that records the lifecycle calls it gets.
#pragma once

#include <string>
#include <vector>

#include "app/player_lifecycle.h"
#include "platform/device/device.h"
#include "platform/share/share_kit.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk::test {

class FakePlayer : public PlayerLifecycle {
 public:
  std::vector<std::string> calls;
  void SetBackgroundControlInfo() override { calls.push_back("SetBackgroundControlInfo"); }
  void pausePlay() override { calls.push_back("pausePlay"); }
  void donotrefreshscreen() override { calls.push_back("donotrefreshscreen"); }
  void continueRefreshScreen() override { calls.push_back("continueRefreshScreen"); }
  void disable_avplayer_video() override { calls.push_back("disable_avplayer_video"); }
  void enable_avplayer_video() override { calls.push_back("enable_avplayer_video"); }
  void stopPlayForTerminate() override { calls.push_back("stopPlayForTerminate"); }
};

// A device of one kind on a fresh root. The root goes first in and last out, so the settings
// store and the media home of each test are its own.
struct ShellScene {
  explicit ShellScene(platform::device::DeviceKind kind = platform::device::DeviceKind::Phone) : h(kind) {
    platform::share::ShareSDK::reset();
  }
  ~ShellScene() { platform::share::ShareSDK::reset(); }
  ScopedDeviceRoot root;
  platform::ui::testing::UiHarness h;
};

}  // namespace velk::test
