// Device paths and where they live on this host.
//
// Code keeps the device's own paths ("/var/mobile/Media", "/VelkPlayer", "/") as text: stored
// record keys and password keys depend on them. Only where a file is touched is a device path
// mapped to the host: host = device root + device path. The device root comes from --root DIR or
// VELK_ROOT, else $XDG_DATA_HOME/velkplayer/device (~/.local/share/velkplayer/device); a root of
// "/" gives the device behaviour. Nothing is ever created at the host's "/" by default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::platform {

// The default root: VELK_ROOT if set, else $XDG_DATA_HOME/velkplayer/device, else
// $HOME/.local/share/velkplayer/device.
std::string defaultDeviceRoot();

// Sets the process-wide device root (made absolute, without a trailing slash except "/").
void setDeviceRoot(std::string_view host_dir);
std::string deviceRoot();

// The host path of a device path. The device path is normalised lexically first ("." and ".."
// resolved, ".." never climbs above the device's "/"), so no device path escapes the root.
std::string hostPath(std::string_view device_path);

// The device path of a host path inside the root, or nothing when it lies outside.
std::optional<std::string> devicePathOf(std::string_view host_path);

// Lexical normalisation of an absolute device path: "/a/./b/../c/" -> "/a/c"; "/.." -> "/".
std::string normalizedDevicePath(std::string_view device_path);

}  // namespace velk::platform
