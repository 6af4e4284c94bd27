// The address the transfer screen shows: the first IPv4 address of a non-loopback interface.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velk {

struct InterfaceAddress {
  std::string name;           // "en0", "eth0", "lo"
  unsigned flags = 0;         // IFF_UP, IFF_LOOPBACK, ...
  std::string ipv4;           // dotted decimal; empty for an address of another family
};

// The system's interface addresses in its own order; nothing when the query fails.
std::optional<std::vector<InterfaceAddress>> systemInterfaceAddresses();

// The first IPv4 address of an interface named "en0" or "en1" that is not a loopback; when
// there is none (Linux names its interfaces otherwise), the first IPv4 address of any other
// non-loopback interface that is up; nothing when neither exists.
std::optional<std::string> hostNameFromInterfaces(const std::vector<InterfaceAddress>& list);

}  // namespace velk
