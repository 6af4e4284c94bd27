// The settings screen in the real app, in an SDL window on a private Xvfb display: opened from
// the menu by mouse, a switch turned by mouse, drawn through the compositor
// (snapshots/app_settings.png), and the change still set after the app is started again.
// Skipped without Xvfb.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_helper.h"
#include "app/settings/setting_view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/menu_view_controller.h"
#include "library/browser_screens.h"
#include "library/start_view_controller.h"
#include "platform/core/device_paths.h"
#include "platform/defaults/user_defaults.h"
#include "platform/ui/image_store.h"
#include "platform/ui/sdl_window.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/testing/sdl_input.h"
#include "platform/ui/text_metrics.h"
#include "support/paths.h"
#include "support/xvfb.h"

namespace velk {
namespace {

using namespace platform::ui;

const test::Xvfb& server() {
  static test::Xvfb xvfb;
  return xvfb;
}

// Makes the settings store read its file again, as a new process would.
void reloadStore() {
  const std::string root = platform::deviceRoot();
  test::TempDir elsewhere;
  platform::setDeviceRoot(elsewhere.path());
  (void)platform::defaults::UserDefaults::standard();
  platform::setDeviceRoot(root);
}

// One run of the app: launched in a window, the settings opened from the menu by mouse.
struct AppRun {
  platform::ui::testing::UiHarness& h;
  std::unique_ptr<AppDelegate> delegate = makeAppDelegate();
  std::unique_ptr<SdlWindowHost> host;

  explicit AppRun(platform::ui::testing::UiHarness& harness) : h(harness) {
    h.app().setDelegate(delegate.get());
    EXPECT_TRUE(h.app().launch());
    host = SdlWindowHost::open(&delegate->window(), "VelkPlayer settings test");
  }
  ~AppRun() {
    host.reset();
    h.app().terminate();
    h.app().setDelegate(nullptr);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(host->frame());
      h.advance(200);
    }
  }
  SettingViewController* openSettings() {
    testing::pushSdlClick(testing::windowCenter(delegate->menuViewController()->btnSetting()));
    frames(4);
    StartViewController_IP* browser = delegate->menuViewController()->startViewController();
    if (!browser || delegate->window().topViewController() != browser) return nullptr;
    return dynamic_cast<SettingViewController*>(browser->settingViewController());
  }
};

TEST(SettingsWindow, OpenedFromTheMenuAndKeptAcrossARestart) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  test::ScopedDeviceRoot root;
  platform::ui::testing::UiHarness h;
  setTextMetrics(nullptr);
  setImageProvider(nullptr);
  ASSERT_TRUE(h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  BrowserScreenFactory screens;
  screens.makeSettings = [] { return std::make_shared<SettingViewController>(); };
  setBrowserScreenFactory(screens);

  {
    AppRun run(h);
    ASSERT_NE(run.host, nullptr);
    run.frames(3);
    SettingViewController* settings = run.openSettings();
    ASSERT_NE(settings, nullptr) << h.describe();
    EXPECT_FALSE(settings->view().isHidden());
    EXPECT_FALSE(DataHelper::useConsecutive());
    // "Play next file" turned on by a click on its switch.
    ASSERT_NE(h.cellAt(settings->settingTable(), IndexPath{0, 2}), nullptr);
    testing::pushSdlClick(testing::windowCenter(settings->switchConsecutive()));
    run.frames(2);
    EXPECT_TRUE(DataHelper::useConsecutive());
    const std::string dir = test::binaryDir() + "/snapshots";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(run.host->capture()->writePNG(dir + "/app_settings.png"));
  }

  // Started again: the store is read from its file, and the settings show the switch on.
  reloadStore();
  {
    AppRun run(h);
    ASSERT_NE(run.host, nullptr);
    run.frames(3);
    EXPECT_TRUE(DataHelper::useConsecutive());
    SettingViewController* settings = run.openSettings();
    ASSERT_NE(settings, nullptr) << h.describe();
    ASSERT_NE(h.cellAt(settings->settingTable(), IndexPath{0, 2}), nullptr);
    EXPECT_EQ(settings->switchConsecutive().currentImage()->name(), "son.png");
  }
  setBrowserScreenFactory({});
  setImageProvider(&h.images());
}

}  // namespace
}  // namespace velk
