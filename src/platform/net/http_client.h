// A small synchronous HTTP/1.1 client over Boost.Beast for descriptions, SOAP actions and event
// subscriptions. Runs on the calling thread with its own io_context; every request has a deadline
// and the answer's body is bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace velk::platform::net {

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http:// only
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  bool ok = false;  // a complete answer arrived (any status)
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;  // why ok is false

  // The first header of that name (case-insensitive), or "".
  std::string header(const std::string& name) const;
};

// Sends one request and reads the answer within timeout_ms; a body over max_body_bytes fails.
HttpResponse httpRequest(const HttpRequest& request, int64_t timeout_ms, size_t max_body_bytes);

}  // namespace velk::platform::net
