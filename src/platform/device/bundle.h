// The app bundle's identifier: a build constant (it names the settings file).
#pragma once

namespace velk::platform::device {

inline constexpr const char* kBundleIdentifier = "org.velkplayer.VelkPlayer";

}  // namespace velk::platform::device
