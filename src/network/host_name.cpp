#include "network/host_name.h"

#include <cerrno>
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
  freeifaddrs(list);
  return out;
}

std::optional<std::string> hostNameFromInterfaces(const std::vector<InterfaceAddress>& list) {
  std::optional<std::string> preferred, other;
  for (const InterfaceAddress& entry : list) {
    if (entry.ipv4.empty() || (entry.flags & IFF_LOOPBACK)) continue;
    if ((entry.name == "en0" || entry.name == "en1") && !preferred) preferred = entry.ipv4;
    if ((entry.flags & IFF_UP) && !other) other = entry.ipv4;
  }
  return preferred ? preferred : other;
}

std::optional<std::string> HTTPServer::hostName() const {
  auto list = systemInterfaceAddresses();
  if (!list) return std::nullopt;
  std::optional<std::string> host = hostNameFromInterfaces(*list);
  if (host) logf("hostname:%s", host->c_str());
  return host;
}

}  // namespace velk
