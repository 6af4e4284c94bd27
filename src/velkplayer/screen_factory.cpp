#include "velkplayer/screen_factory.h"

#include "library/browser_screens.h"

namespace velk {

void registerAppScreens() {
  BrowserScreenFactory factory;
  setBrowserScreenFactory(std::move(factory));
}

}  // namespace velk
