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

// The first IPv4 address of the first of the named interfaces that has one (not a loopback);
// when none has (Linux names its interfaces otherwise than "en0"), the first IPv4 address of any
// other non-loopback interface that is up; nothing when neither exists.
std::optional<std::string> hostNameFromInterfaces(
    const std::vector<InterfaceAddress>& list,
    const std::vector<std::string>& names = {"en0", "en1"});

}  // namespace velk
