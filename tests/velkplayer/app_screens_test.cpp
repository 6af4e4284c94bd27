// The app's screens wired together, headless: the menu's Wi-Fi and Settings entries show the real
// Wi-Fi transfer and settings screens in the browser; the app's options.
#include <gtest/gtest.h>

#include "app/settings/setting_view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/menu_view_controller.h"
#include "library/start_view_controller.h"
#include "network/screens/wifi_view_controller.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"
#include "velkplayer/app_options.h"
#include "velkplayer/screen_factory.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(AppScreens, MenuEntriesShowTheRealScreensInTheBrowser) {
  test::ScopedDeviceRoot root;
  testing::UiHarness h;
  registerAppScreens();
  std::unique_ptr<AppDelegate> d = makeAppDelegate();
  h.app().setDelegate(d.get());
  ASSERT_TRUE(h.app().launch());
  MenuViewController& menu = *d->menuViewController();
  StartViewController_IP& browser = *menu.startViewController();

  auto shown = [&](auto* screen) {
    return screen && screen->isViewLoaded() && testing::isVisible(screen->view()) && screen->view().window();
  };
  ASSERT_TRUE(h.tap(menu.btnWifi()));
  ASSERT_EQ(d->window().topViewController(), &browser);
  ASSERT_NE(browser.wifiViewController(), nullptr);
  EXPECT_TRUE(shown(browser.wifiViewController()));
  // The Wi-Fi transfer screen itself shows inside the browser's content area.
  View* wifi = testing::findView([](View& v) { return dynamic_cast<WifiViewController*>(v.viewController()) != nullptr; });
  ASSERT_NE(wifi, nullptr) << h.describe();
  EXPECT_TRUE(testing::isVisible(*wifi));
  EXPECT_TRUE(wifi->isDescendantOf(&browser.contentView()));
  EXPECT_EQ(wifi->bounds().size, browser.contentView().bounds().size);

  d->navigationController().popViewController(false);
  ASSERT_TRUE(h.tap(menu.btnSetting()));
  ASSERT_NE(dynamic_cast<SettingViewController*>(browser.settingViewController()), nullptr);
  EXPECT_TRUE(shown(browser.settingViewController()));
  EXPECT_FALSE(testing::isVisible(browser.wifiViewController()->view()));

  h.app().setDelegate(nullptr);
  d.reset();
  setBrowserScreenFactory({});
}

TEST(AppOptions, ParsesTheCommandLine) {
  using platform::device::DeviceKind;
  struct Case {
    std::vector<const char*> args;
    bool ok;
    std::optional<std::string> root;
    std::optional<DeviceKind> device;
  };
  const Case cases[] = {
      {{}, true, std::nullopt, std::nullopt},
      {{"--root", "/tmp/r", "--device", "pad"}, true, "/tmp/r", DeviceKind::Pad},
      {{"--device", "phone"}, true, std::nullopt, DeviceKind::Phone},
      {{"--device", "tv"}, false, {}, {}},
      {{"--root"}, false, {}, {}},
      {{"--root", ""}, false, {}, {}},
      {{"--loop"}, false, {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"velkplayer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    auto o = parseAppOptions(static_cast<int>(argv.size()), argv.data(), &error);
    ASSERT_EQ(o.has_value(), c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << error;
    if (!o) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o->root, c.root);
    EXPECT_EQ(o->device, c.device);
  }
  const char* help[] = {"velkplayer", "--help"};
  std::string error;
  EXPECT_TRUE(parseAppOptions(2, help, &error)->help);
}

}  // namespace
}  // namespace velk
