// SSDP discovery details as the control point applies them: the USN reader, the fix-ups for two
// kinds of misbehaving peers, and the reading of one SSDP datagram. Pure functions, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::platform::net {

// What a USN says about its entry.
struct UsnInfo {
  std::string uuid;     // between "uuid:" and the next ":"
  bool root = false;    // "uuid:X::upnp:rootdevice"
  bool device = false;  // kind "device", or a root-device marker
  bool service = false; // kind "service", or a type "RenderingControl" of any kind
  std::string urn;      // from "urn" to the end; empty for a root marker and a plain uuid
  std::string type;     // "upnp:rootdevice" or the URN's type ("MediaServer")
  std::string version;  // the URN's version ("1")
};

// Reads a USN; nullopt when it breaks the form (its message is then ignored).
std::optional<UsnInfo> readUsn(std::string_view usn);

// Renderers that announce RenderingControl as a device: the URN text is rewritten to the service
// form (44 characters from the match are replaced, so a longer version is cut to "1").
std::string fixRenderingControlUrn(std::string urn);

// Search answers whose LOCATION names the loopback address: the sender's address takes its place.
// sender holds the IPv4 address bytes in network order.
std::string fixLoopbackLocation(std::string location, const std::array<uint8_t, 4>& sender);

// One SSDP datagram.
struct SsdpMessage {
  enum class Kind { Notify, Search, Response };
  Kind kind = Kind::Notify;
  std::vector<std::pair<std::string, std::string>> headers;  // names upper-cased, values trimmed

  // The first header of that (upper-case) name, or "".
  std::string header(std::string_view upper_name) const;
  // CACHE-CONTROL's max-age in seconds; nullopt when absent or not a number.
  std::optional<int64_t> maxAge_s() const;
};

// Reads a datagram: start line, then "NAME: value" lines (the blank after ":" is optional).
// nullopt for anything else (the caller logs and drops it).
std::optional<SsdpMessage> readSsdpMessage(std::string_view datagram);

}  // namespace velk::platform::net
