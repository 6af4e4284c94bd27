// Where the app's own resources (the upload page, the FTP command table) live, and where the
// upload page's link goes.
#pragma once

#include <string>

namespace velk {

// A resource by its path inside the resources folder: under $VELK_RESOURCES, else the first
// "resources/<relative>" or "share/velkplayer/<relative>" found beside or above the executable,
// else the source tree's.
std::string builtInResourcePath(const std::string& relative);
// The resource folder "docroot".
std::string builtInDocrootFolder();

// The device path of the link to it: the app's data folder (the device user's home) + "/tmp/docroot".
inline constexpr const char* kDocrootLinkDevicePath = "/var/mobile/tmp/docroot";

}  // namespace velk
