// The screens of the folders above the library (settings, Wi-Fi transfer, stream page, player),
// registered with the browser's screen factory at start-up.
#pragma once

namespace velk {

void registerAppScreens();

}  // namespace velk
