/*
 * Records the hosts whose HTTPS certificates need not verify. parseOrigin reduces a URL to a
 * lower-cased scheme and host through libcurl's URL parser. setCatalogueServer and trustStreamLink
 * store hosts under the mutex, and acceptsAnyCertificate matches an https URL's host against them.
 */
#include "network/certificate_trust.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <optional>

namespace velk {

namespace {

struct Origin {
  std::string scheme;  // lower case
  std::string host;    // lower case
};

// Scheme and lower-case host of an absolute URL with a host, whatever its scheme.
std::optional<Origin> parseOrigin(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto part = [&](CURLUPart which) -> std::string {
    char* value = nullptr;
    if (curl_url_get(handle.get(), which, &value, 0) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    // Hosts differing only in letter case compare equal. The port is never read, so every port of
    // a recorded host matches.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  Origin origin{part(CURLUPART_SCHEME), part(CURLUPART_HOST)};
  if (origin.scheme.empty() || origin.host.empty()) return std::nullopt;
  return origin;
}

}  // namespace

CertificateTrust& CertificateTrust::shared() {
  static CertificateTrust trust;
  return trust;
}

bool CertificateTrust::setCatalogueServer(std::string_view server_url) {
  auto origin = parseOrigin(server_url);
  // A parsed address with another scheme is handled like an unparsable one, and the earlier
  // catalogue host is cleared in both cases.
  if (origin && origin->scheme != "http" && origin->scheme != "https") origin.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  catalogue_host_ = origin ? origin->host : std::string();
  return origin.has_value();
}

bool CertificateTrust::trustStreamLink(std::string_view stream_url) {
  auto origin = parseOrigin(stream_url);
  if (!origin) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  stream_hosts_.insert(origin->host);
  return true;
}

bool CertificateTrust::acceptsAnyCertificate(std::string_view url) const {
  auto origin = parseOrigin(url);
  // The URL is parsed outside the lock; only the comparison with the stored hosts holds it.
  if (!origin || origin->scheme != "https") return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return origin->host == catalogue_host_ || stream_hosts_.count(origin->host) > 0;
}

}  // namespace velk
