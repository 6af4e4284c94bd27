// Which HTTPS servers may be reached even when their certificate does not verify: the catalogue
// server's host and the hosts of the stream links its pages hand over. Every other request keeps
// normal certificate verification.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace velk {

class CertificateTrust {
 public:
  // The one policy of the process, read by every request that goes through the URL layer.
  static CertificateTrust& shared();

  // Trusts the host of the catalogue server's address, replacing an earlier catalogue server
  // (trusted stream hosts stay). False, and no catalogue host trusted, for an address that is not
  // an http or https URL with a host.
  bool setCatalogueServer(std::string_view server_url);
  // Trusts the host of a stream link the catalogue handed over (any scheme: a playlist fetched
  // over http may lead to https on the same host); false for an address without a host.
  bool trustStreamLink(std::string_view stream_url);
  // Whether a request to `url` may accept any certificate: only an https URL whose host
  // (case-insensitive, any port) was trusted.
  bool acceptsAnyCertificate(std::string_view url) const;

 private:
  // mutex_ guards catalogue_host_ and stream_hosts_ (the page sets them on the main thread;
  // loaders read them on their own threads). Hosts are lower case.
  mutable std::mutex mutex_;
  std::string catalogue_host_;
  std::set<std::string> stream_hosts_;
};

}  // namespace velk
