/*
 * Parses SSDP datagrams and USN values, and rewrites a device's announced URN or location where it
 * names a device kind or the loopback host. readSsdpMessage yields the message kind and its
 * headers with upper-case names, which SsdpMessage::header and maxAge_s then look up; readUsn
 * splits a USN into uuid, kind, type and version.
 */
#include "platform/net/ssdp_rules.h"

#include <cctype>
#include <cstdio>

namespace velk::platform::net {

namespace {

// Only a trailing carriage return is removed, so CRLF and LF lines trim alike.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<UsnInfo> readUsn(std::string_view usn) {
  if (usn.substr(0, 4) != "uuid") return std::nullopt;
  const size_t c1 = usn.find(':');
  if (c1 == std::string_view::npos || c1 + 1 >= usn.size()) return std::nullopt;
  UsnInfo info;
  const size_t c2 = usn.find(':', c1 + 1);
  if (c2 == std::string_view::npos) {
    info.uuid = std::string(usn.substr(c1 + 1));
    return info;
  }
  info.uuid = std::string(usn.substr(c1 + 1, c2 - c1 - 1));
  // After the uuid two colons must follow, as in
  // "uuid:abc::urn:schemas-upnp-org:service:AVTransport:1", which gives type "AVTransport" and
  // version "1"; a single colon fails.
  if (c2 + 1 >= usn.size() || usn[c2 + 1] != ':') return std::nullopt;
  const std::string_view rest = usn.substr(c2 + 2);
  constexpr std::string_view kRoot = "upnp:rootdevice";
  if (rest.substr(0, kRoot.size()) == kRoot) {
    info.root = info.device = true;
    info.type = std::string(kRoot);
    return info;
  }
  // urn:<domain>:<kind>:<type>:<version>
  if (rest.substr(0, 4) != "urn:") return std::nullopt;
  const size_t c5 = rest.find(':', 4);
  if (c5 == std::string_view::npos) return std::nullopt;
  const size_t c6 = rest.find(':', c5 + 1);
  if (c6 == std::string_view::npos) return std::nullopt;
  const size_t c7 = rest.find(':', c6 + 1);
  if (c7 == std::string_view::npos) return std::nullopt;
  const std::string_view kind = rest.substr(c5 + 1, c6 - c5 - 1);
  if (kind == "device") {
    info.device = true;
  } else if (kind == "service") {
    info.service = true;
  } else {
    return std::nullopt;
  }
  info.urn = std::string(rest);
  info.type = std::string(rest.substr(c6 + 1, c7 - c6 - 1));
  info.version = std::string(rest.substr(c7 + 1));
  // A RenderingControl type counts as a service even when its URN says device.
  if (info.type == "RenderingControl") {
    info.device = false;
    info.service = true;
  }
  return info;
}

std::string fixRenderingControlUrn(std::string urn) {
  constexpr std::string_view kDevice = "schemas-upnp-org:device:RenderingControl:1";
  constexpr std::string_view kService = "schemas-upnp-org:service:RenderingControl:1";
  const size_t at = urn.find(kDevice);
  if (at == std::string::npos || at == 0) return urn;
  urn.replace(at, 44, kService);  // replace() clamps the count at the end of the text
  return urn;
}

std::string fixLoopbackLocation(std::string location, const std::array<uint8_t, 4>& sender) {
  constexpr std::string_view kLoopback = "://127.0.0.1";
  const size_t at = location.find(kLoopback);
  if (at == std::string::npos || at == 0) return location;
  // Only the host 127.0.0.1 itself: "://127.0.0.10" names another host and stays as it is.
  const size_t after = at + kLoopback.size();
  if (after < location.size() && location[after] != ':' && location[after] != '/') return location;
  char host[24];
  std::snprintf(host, sizeof host, "://%d.%d.%d.%d", sender[0], sender[1], sender[2], sender[3]);
  location.replace(at, kLoopback.size(), host);
  return location;
}

std::string SsdpMessage::header(std::string_view upper_name) const {
  for (const auto& [name, value] : headers)
    if (name == upper_name) return value;
  return {};
}

std::optional<int64_t> SsdpMessage::maxAge_s() const {
  const std::string cc = upper(header("CACHE-CONTROL"));
  const size_t at = cc.find("MAX-AGE");
  if (at == std::string::npos) return std::nullopt;
  // The header is upper-cased first, so "max-age = 1800" matches; spaces around '=' are skipped.
  std::string_view rest = trim(std::string_view(cc).substr(at + 7));
  if (rest.empty() || rest.front() != '=') return std::nullopt;
  rest = trim(rest.substr(1));
  int64_t value = 0;
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) {
    // Checked before multiplying, so the value stays far inside int64_t; text after the digits, as
    // in "max-age=1800, public", is ignored.
    if (value > 100000000) return std::nullopt;  // far beyond any sane cache time
    value = value * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

std::optional<SsdpMessage> readSsdpMessage(std::string_view datagram) {
  size_t eol = datagram.find('\n');
  const std::string_view start = trim(datagram.substr(0, eol));
  SsdpMessage msg;
  if (start == "NOTIFY * HTTP/1.1") {
    msg.kind = SsdpMessage::Kind::Notify;
  } else if (start == "M-SEARCH * HTTP/1.1") {
    msg.kind = SsdpMessage::Kind::Search;
  } else if (start.substr(0, 9) == "HTTP/1.1 " || start.substr(0, 9) == "HTTP/1.0 ") {
    // Only a 200 answer is read as a search response; any other status drops the datagram.
    if (trim(start.substr(9)).substr(0, 3) != "200") return std::nullopt;
    msg.kind = SsdpMessage::Kind::Response;
  } else {
    return std::nullopt;
  }
  while (eol != std::string_view::npos) {
    const size_t from = eol + 1;
    eol = datagram.find('\n', from);
    const std::string_view line =
        trim(datagram.substr(from, eol == std::string_view::npos ? std::string_view::npos : eol - from));
    if (line.empty()) break;  // end of the head
    const size_t colon = line.find(':');
    // One header line without a name or colon rejects the whole message; lines after the first
    // empty one are never read.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    // Names are upper-cased and values trimmed; repeated headers are all kept, and header()
    // returns the first.
    msg.headers.emplace_back(upper(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  }
  return msg;
}

}  // namespace velk::platform::net
