// Where the app's own upload page lives, and where its link goes.
#pragma once

#include <string>

namespace velk {

// The resource folder "docroot": $VELK_RESOURCES/docroot, else the first "resources/docroot" or
// "share/velkplayer/docroot" found beside or above the executable, else the source tree's.
std::string builtInDocrootFolder();

// The device path of the link to it: the app's data folder (the device user's home) + "/tmp/docroot".
inline constexpr const char* kDocrootLinkDevicePath = "/var/mobile/tmp/docroot";

}  // namespace velk
