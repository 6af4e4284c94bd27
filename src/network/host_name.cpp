/*
 * Finds the address to show. systemInterfaceAddresses copies the system's interface list as one
 * record per address, filling the IPv4 text only for IPv4. hostNameFromInterfaces picks from that
 * list using the interface names, whose defaults defaultInterfaceNames reads from the environment.
 */
#include "network/host_name.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "network/http_server.h"
#include "platform/core/log.h"

namespace velk {

std::optional<std::vector<InterfaceAddress>> systemInterfaceAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    logf("Can not list the network interfaces: %s", std::strerror(errno));
    return std::nullopt;
  }
  std::vector<InterfaceAddress> out;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    InterfaceAddress entry;
    entry.name = it->ifa_name ? it->ifa_name : "";
    entry.flags = it->ifa_flags;
    if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET) {
      char text[INET_ADDRSTRLEN] = {};
      auto* addr = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
      if (inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text)) entry.ipv4 = text;
    }
    out.push_back(std::move(entry));
  }
  // The text has already been copied out, so the list can be freed.
  freeifaddrs(list);
  return out;
}

std::optional<std::string> hostNameFromInterfaces(const std::vector<InterfaceAddress>& list,
                                                  const std::vector<std::string>& names) {
  // Named interfaces are tried in the order given and need not be up; only the fallback below
  // requires IFF_UP.
  for (const std::string& name : names)
    for (const InterfaceAddress& entry : list)
      if (entry.name == name && !entry.ipv4.empty() && !(entry.flags & IFF_LOOPBACK))
        return entry.ipv4;
  for (const InterfaceAddress& entry : list)
    if (!entry.ipv4.empty() && !(entry.flags & IFF_LOOPBACK) && (entry.flags & IFF_UP))
      return entry.ipv4;
  return std::nullopt;
}

std::vector<std::string> HTTPServer::defaultInterfaceNames() {
  std::vector<std::string> names;
  const char* configured = std::getenv("VELK_WIFI_INTERFACES");
  // An unset or empty variable gives en0 then en1.
  std::string list = configured && *configured ? configured : "en0,en1";
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    // Empty pieces are skipped: "en0,,wlan0" gives en0 and wlan0, and a trailing comma adds
    // nothing.
    if (comma > start) names.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

// Queries the interfaces anew on each call; returns nothing when the query fails or no address
// qualifies.
std::optional<std::string> HTTPServer::hostName() const {
  auto list = systemInterfaceAddresses();
  if (!list) return std::nullopt;
  std::optional<std::string> host = hostNameFromInterfaces(*list, interface_names_);
  if (host) logf("hostname:%s", host->c_str());
  return host;
}

}  // namespace velk
