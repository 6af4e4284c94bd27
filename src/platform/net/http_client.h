// A small synchronous HTTP/1.1 client over Boost.Beast for descriptions, SOAP actions and event
// subscriptions. Runs on the calling thread with its own io_context; every request has a deadline
// and the answer is bounded: its head, each chunk line and the trailer by kMaxHttpHeadBytes, its
// body by the caller's limit (an error answer's body is cut there instead, so that its status and
// the start of its text still arrive). A request can be ended early from another thread
// (HttpCancel).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace boost::asio {
class io_context;
}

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
  // ok is false because the answer broke a bound: its body over the caller's limit, or its head, a
  // chunk line, a chunk extension or the trailer too long.
  bool over_limit = false;
  // An answer with an error status (300 and up) whose body ran over the caller's limit: it is ok,
  // and body holds only the first max_body_bytes (the rest was not read).
  bool body_cut = false;

  // The first header of that name (case-insensitive), or "".
  std::string header(const std::string& name) const;
};

// Ends the requests given this object from any thread: cancel() fails those under way at once
// ("cancelled") and every later one until reset(). One made with a parent also ends with it: its
// requests are registered with both, so cancelling either ends them. The parent must outlive the
// requests (not the object).
class HttpCancel {
 public:
  explicit HttpCancel(HttpCancel* parent = nullptr) : parent_(parent) {}
  HttpCancel(const HttpCancel&) = delete;
  HttpCancel& operator=(const HttpCancel&) = delete;

  void cancel();
  void reset();

  // For httpRequest: registers a request's io_context; false when already cancelled.
  bool attach(boost::asio::io_context* io);
  void detach(boost::asio::io_context* io);

 private:
  HttpCancel* const parent_;
  std::mutex mutex_;  // guards cancelled_, running_
  bool cancelled_ = false;
  std::set<boost::asio::io_context*> running_;
};

// Sends one request and reads the answer within timeout_ms; a body over max_body_bytes fails,
// unless the status is an error one (then it is cut: body_cut).
HttpResponse httpRequest(const HttpRequest& request, int64_t timeout_ms, size_t max_body_bytes,
                         HttpCancel* cancel = nullptr);

}  // namespace velk::platform::net
