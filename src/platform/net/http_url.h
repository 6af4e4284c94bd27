// http:// addresses as the control point uses them: splitting, resolving the relative addresses
// of a description, and telling whether an address points back at this machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::platform::net {

struct HttpUrl {
  std::string host;
  uint16_t port = 80;
  std::string target;  // path and query, at least "/"
};

// Only "http://host[:port][/target]"; nullopt for any other scheme or a malformed address.
std::optional<HttpUrl> parseHttpUrl(std::string_view url);

// An address from a description, made absolute against base (URLBase or the description's own
// address): absolute http:// addresses stay, "/x" keeps base's host, "x" is taken beside base.
std::string resolveUrl(std::string_view base, std::string_view ref);

// Whether host names this machine: a 127.x address, "localhost", or an address of an interface.
bool isOwnHost(const std::string& host);

}  // namespace velk::platform::net
