// The settings screen as the app shows it: the browser, pushed over a menu and showing its
// settings child, under a fresh settings store, with a hub that keeps the background and a
// subtitle style screen that only records that it was shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_hub.h"
#include "app/settings/bg_list_controller.h"
#include "app/settings/setting_view_controller.h"
#include "app/settings/sleep_setting_controller.h"
#include "library/browser_screens.h"
#include "library/media_factory.h"
#include "library/start_view_controller.h"
#include "platform/defaults/user_defaults.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk::test {

struct BackgroundHub : AppHub {
  std::vector<int> selected;
  std::shared_ptr<platform::ui::Image> bg;
  MediaFactory factory;
  BackgroundHub() {
    setInstance(Slot::Phone, this);
    setInstance(Slot::Pad, this);
  }
  ~BackgroundHub() override {
    setInstance(Slot::Phone, nullptr);
    setInstance(Slot::Pad, nullptr);
  }
  MediaFactory* mediaFactory() override { return &factory; }
  AvDecoderLib* avDecoder() override { return nullptr; }
  std::shared_ptr<platform::ui::Image> appBg() override { return bg; }
  void selectBgByIndex(int index) override {
    selected.push_back(index);
    bg = platform::ui::imageNamed("Background" + std::to_string(index) + ".png");
  }
};

struct StyleScreen : SubtitleController {
  SubtitleControllerProtocal* parent = nullptr;
  void setParentController(SubtitleControllerProtocal* p) override { parent = p; }
};

struct SettingsScene {
  platform::ui::testing::UiHarness& h;
  ScopedDeviceRoot root;
  BackgroundHub hub;
  std::shared_ptr<SettingViewController> settings = std::make_shared<SettingViewController>();
  std::shared_ptr<platform::ui::ViewController> menu = std::make_shared<platform::ui::ViewController>();
  std::shared_ptr<platform::ui::NavigationController> nav;
  std::shared_ptr<StartViewController_IP> browser;

  explicit SettingsScene(platform::ui::testing::UiHarness& harness) : h(harness) {
    hub.selectBgByIndex(0);
    hub.selected.clear();
    BrowserScreenFactory screens;
    screens.makeSettings = [this] { return settings; };
    setBrowserScreenFactory(screens);
    browser = std::make_shared<StartViewController_IP>();
    browser->setCurViewIndex(StartViewController_IP::kSettings);
    nav = std::make_shared<platform::ui::NavigationController>(menu);
    nav->setNavigationBarHidden(true);  // the browser carries its own bar
    h.show(nav);
    nav->pushViewController(browser, false);
    h.window().layoutIfNeeded();
  }
  ~SettingsScene() { setBrowserScreenFactory({}); }

  static std::shared_ptr<platform::defaults::UserDefaults> store() {
    return platform::defaults::UserDefaults::standard();
  }
  platform::ui::TableView& table() { return settings->settingTable(); }
  // Scrolls the row into view and taps the toggle it shows.
  bool tapToggle(const platform::ui::IndexPath& ip, platform::ui::Button& toggle) {
    if (!h.cellAt(table(), ip)) return false;
    return h.tap(toggle);
  }
  // The picture name a toggle shows.
  static std::string picture(platform::ui::Button& toggle) {
    auto image = toggle.imageForState(platform::ui::kControlStateNormal);
    return image ? image->name() : "";
  }
};

}  // namespace velk::test
