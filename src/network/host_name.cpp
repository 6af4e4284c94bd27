#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "network/http_server.h"
#include "platform/core/log.h"

namespace velk {

std::vector<std::string> HTTPServer::defaultInterfaceNames() {
  std::vector<std::string> names;
  const char* configured = std::getenv("VELK_WIFI_INTERFACES");
  std::string list = configured && *configured ? configured : "en0,en1";
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) names.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

std::optional<std::string> HTTPServer::hostName() const {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    logf("Can not list the network interfaces: %s", std::strerror(errno));
    return std::nullopt;
  }
  // The first address of the named interfaces, in the order named; else the first address of any
  // other non-loopback interface that is up (Linux names its interfaces otherwise than "en0").
  std::vector<std::optional<std::string>> named(interface_names_.size());
  std::optional<std::string> other;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* addr = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
    if (!inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text)) continue;
    const std::string name = it->ifa_name ? it->ifa_name : "";
    auto wanted = std::find(interface_names_.begin(), interface_names_.end(), name);
    if (wanted != interface_names_.end()) {
      auto& slot = named[size_t(wanted - interface_names_.begin())];
      if (!slot) slot = text;
    }
    if ((it->ifa_flags & IFF_UP) && !other) other = text;
  }
  freeifaddrs(list);
  std::optional<std::string> host = other;
  for (const auto& address : named)
    if (address) {
      host = address;
      break;
    }
  if (host) logf("hostname:%s", host->c_str());
  return host;
}

}  // namespace velk
