#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "network/http_server.h"
#include "platform/core/log.h"

namespace velk {

std::optional<std::string> HTTPServer::hostName() const {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    logf("Can not list the network interfaces: %s", std::strerror(errno));
    return std::nullopt;
  }
  // The device's Wi-Fi interfaces are "en0" and "en1"; Linux names its interfaces otherwise, so
  // any other non-loopback interface that is up serves when neither exists.
  std::optional<std::string> preferred, other;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET || (it->ifa_flags & IFF_LOOPBACK))
      continue;
    char text[INET_ADDRSTRLEN] = {};
    auto* addr = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
    if (!inet_ntop(AF_INET, &addr->sin_addr, text, sizeof text)) continue;
    std::string name = it->ifa_name ? it->ifa_name : "";
    if ((name == "en0" || name == "en1") && !preferred) preferred = text;
    if ((it->ifa_flags & IFF_UP) && !other) other = text;
  }
  freeifaddrs(list);
  std::optional<std::string> host = preferred ? preferred : other;
  if (host) logf("hostname:%s", host->c_str());
  return host;
}

}  // namespace velk
