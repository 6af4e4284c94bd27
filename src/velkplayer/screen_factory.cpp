#include "velkplayer/screen_factory.h"

#include "library/browser_screens.h"
#include "network/screens/wifi_view_controller.h"

namespace velk {

void registerAppScreens() {
  BrowserScreenFactory factory;
  factory.makeWifi = [] { return std::make_shared<WifiViewController>(); };
  setBrowserScreenFactory(std::move(factory));
}

}  // namespace velk
