// The subtitle style screen pushed on a navigation controller (as the settings screen pushes it),
// under a fresh settings store, with a hub that holds the app's background picture and a parent
// that counts subtitleSet.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "library/library_test_hub.h"
#include "platform/defaults/user_defaults.h"
#include "platform/ui/image_store.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/harness.h"
#include "player/subtitle_style_controller.h"
#include "support/paths.h"

namespace velk::test {

struct StyleParent : SubtitleControllerProtocal {
  int left = 0;
  void subtitleSet() override { ++left; }
};

// A hub that also holds the app's background picture.
struct BackgroundHub : TestHub {
  std::shared_ptr<platform::ui::Image> bg = platform::ui::imageNamed("Background0.png");
  std::shared_ptr<platform::ui::Image> appBg() override { return bg; }
};

struct StyleScene {
  platform::ui::testing::UiHarness& h;
  ScopedDeviceRoot root;
  BackgroundHub hub;
  StyleParent parent;
  std::shared_ptr<SubtitleStyleController> sc = std::make_shared<SubtitleStyleController>();
  std::shared_ptr<platform::ui::NavigationController> nav;

  explicit StyleScene(platform::ui::testing::UiHarness& harness) : h(harness) {
    sc->setParentController(&parent);
    nav = std::make_shared<platform::ui::NavigationController>(std::make_shared<platform::ui::ViewController>());
    nav->setNavigationBarHidden(true);  // the screen carries its own bar
    h.show(nav);
    nav->pushViewController(sc, false);
    h.window().layoutIfNeeded();
  }

  // Every key of the settings store with its value as text.
  static std::map<std::string, std::optional<std::string>> storeContents() {
    auto store = platform::defaults::UserDefaults::standard();
    std::map<std::string, std::optional<std::string>> out;
    for (const std::string& key : store->keys()) out[key] = store->stringForKey(key);
    return out;
  }
  // The colour picker shown over the screen, or null.
  ColorPickerController* shownPicker() const {
    auto* shown = dynamic_cast<platform::ui::NavigationController*>(nav->presentedViewController());
    return shown ? dynamic_cast<ColorPickerController*>(shown->topViewController()) : nullptr;
  }
};

}  // namespace velk::test
