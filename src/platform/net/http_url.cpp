#include "platform/net/http_url.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cctype>

namespace velk::platform::net {

std::optional<HttpUrl> parseHttpUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
  url.remove_prefix(kScheme.size());
  const size_t slash = url.find_first_of("/?");
  const std::string_view authority = url.substr(0, slash);
  HttpUrl out;
  out.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (out.target.front() == '?') out.target.insert(0, "/");
  // An '@' (user information) is refused outright.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
  const size_t colon = authority.rfind(':');
  out.host = std::string(authority.substr(0, colon));
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    // Five digits at most keep value below 100000, so it cannot overflow; 0 and anything above
    // 65535 are then refused.
    if (port.empty() || port.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + unsigned(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    out.port = uint16_t(value);
  }
  if (out.host.empty()) return std::nullopt;
  for (char c : out.host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return std::nullopt;
  for (char c : out.target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
  return out;
}

std::string resolveUrl(std::string_view base, std::string_view ref) {
  if (ref.substr(0, 7) == "http://" || ref.substr(0, 8) == "https://") return std::string(ref);
  const size_t scheme_end = base.find("://");
  const size_t path_at = scheme_end == std::string_view::npos ? std::string_view::npos
                                                                : base.find('/', scheme_end + 3);
  const std::string_view origin = base.substr(0, path_at);
  if (!ref.empty() && ref.front() == '/') return std::string(origin) + std::string(ref);
  if (path_at == std::string_view::npos) return std::string(origin) + "/" + std::string(ref);
  std::string_view dir = base.substr(0, base.find_first_of("?#", path_at));
  dir = dir.substr(0, dir.rfind('/') + 1);
  return std::string(dir) + std::string(ref);
}

bool isOwnHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr addr{};
  // Only IPv4 literals go on; any other name than "localhost", and IPv6 text, count as not own.
  if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
  if ((ntohl(addr.s_addr) >> 24) == 127) return true;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool own = false;
  // Addresses are compared in network byte order as returned; the scan stops at the first match.
  for (ifaddrs* i = list; i && !own; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
      own = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == addr.s_addr;
  freeifaddrs(list);
  return own;
}

}  // namespace velk::platform::net
