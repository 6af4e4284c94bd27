#include "velkplayer/screen_factory.h"

#include "app/settings/setting_view_controller.h"
#include "library/browser_screens.h"

namespace velk {

void registerAppScreens() {
  BrowserScreenFactory factory;
  factory.makeSettings = [] { return std::make_shared<SettingViewController>(); };
  setBrowserScreenFactory(std::move(factory));
}

}  // namespace velk
