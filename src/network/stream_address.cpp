/*
 * Accepts an address only when it has no byte at or below space and no DEL, a known scheme before
 * the first "://", and a host right after it.
 */
#include "network/stream_address.h"

#include <algorithm>

#include "network/http_head.h"

namespace velk {

bool isNetworkStreamAddress(std::string_view address) {
  if (std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
    return false;
  const size_t colon = address.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = address.substr(0, colon);
  if (std::none_of(kNetworkStreamSchemes.begin(), kNetworkStreamSchemes.end(),
                   [&](std::string_view s) { return equalsIgnoringCase(scheme, s); }))
    return false;
  // A host must follow: "http:///path" names none.
  const std::string_view rest = address.substr(colon + 3);
  return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#';
}

}  // namespace velk
