// The settings screen as the browser shows it: a child screen filling the content of a screen
// inside a navigation controller, under a fresh settings store, with a hub that keeps the
// background and a subtitle style screen that only records that it was shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_hub.h"
#include "app/settings/bg_list_controller.h"
#include "app/settings/setting_view_controller.h"
#include "app/settings/sleep_setting_controller.h"
#include "platform/defaults/user_defaults.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk::test {

struct FakeBrowser : platform::ui::ViewController, SettingParentDelegate {
  std::vector<bool> backButton;  // every showBackBtn
  std::shared_ptr<platform::ui::View> toolbar = std::make_shared<platform::ui::View>(platform::ui::Rect(0, 372, 320, 44));
  void showBackBtn(bool show) override { backButton.push_back(show); }
  platform::ui::View* settingToolbar() override { return toolbar.get(); }
};

struct BackgroundHub : AppHub {
  std::vector<int> selected;
  std::shared_ptr<platform::ui::Image> bg;
  BackgroundHub() {
    setInstance(Slot::Phone, this);
    setInstance(Slot::Pad, this);
  }
  ~BackgroundHub() override {
    setInstance(Slot::Phone, nullptr);
    setInstance(Slot::Pad, nullptr);
  }
  MediaFactory* mediaFactory() override { return nullptr; }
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
  std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
  std::shared_ptr<platform::ui::NavigationController> nav;
  std::shared_ptr<SettingViewController> settings = std::make_shared<SettingViewController>();

  explicit SettingsScene(platform::ui::testing::UiHarness& harness) : h(harness) {
    hub.selectBgByIndex(0);
    hub.selected.clear();
    nav = std::make_shared<platform::ui::NavigationController>(browser);
    settings->setParentDel(browser.get());
    browser->addChildViewController(settings);
    browser->view().addSubview(settings->viewPtr());
    h.show(nav);
    const platform::ui::Size area = browser->view().bounds().size;
    settings->adjustFrameSize(area.width, area.height);
    h.window().layoutIfNeeded();
  }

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
