// Test clients for the transfer server: a blocking raw socket and child processes (curl), run
// while the main loop is pumped so the server on it keeps serving.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/runloop.h"

namespace velk::test {

// Runs fn on a worker thread and pumps loop until it returns (at most 120 s).
template <class F>
auto whilePumping(platform::MainLoop& loop, F&& fn) -> decltype(fn()) {
  auto future = std::async(std::launch::async, std::forward<F>(fn));
  loop.runUntil(
      [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      120000);
  return future.get();
}

struct HTTPReply {
  bool complete = false;  // a whole head (and its announced body) arrived
  std::string status_line;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The value of the first header of that name (any letter case); "" when missing.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

// A client socket to 127.0.0.1:port whose blocking calls pump the loop meanwhile.
class RawClient {
 public:
  // from: the local IPv4 address to connect from (any loopback address; null: the system's
  // choice, 127.0.0.1).
  RawClient(platform::MainLoop& loop, uint16_t port, const char* from = nullptr);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool send(std::string_view bytes);
  // One reply: the head, then Content-Length bytes of body (or everything up to the close when
  // the reply has no Content-Length). head_only: a reply to HEAD.
  HTTPReply readReply(bool head_only = false, int timeout_ms = 10000);
  // The bytes up to and including the delimiter ("" when the connection closed or timed out
  // first).
  std::string readUntil(std::string_view delimiter, int timeout_ms = 10000);
  // True when the server closes the connection within timeout_ms (bytes before it are dropped).
  bool closedWithin(int timeout_ms);
  bool connected() const { return fd_ >= 0; }
  // True when nothing arrives and the connection stays open for ms.
  bool silentFor(int ms);
  void close();

 private:
  platform::MainLoop& loop_;
  int fd_ = -1;
  std::string pending_;  // received bytes not yet returned
};

// Runs a program (PATH lookup) to its end while pumping loop; returns its exit status (-1 when
// it could not run) and its standard output.
std::pair<int, std::string> runProgram(platform::MainLoop& loop, const std::vector<std::string>& argv);

// True when a program of that name is on PATH.
bool haveProgram(const std::string& name);

// Pseudo-random bytes from a seed, fast enough for 100 MB.
std::string noise(size_t size, uint64_t seed);

// A multipart body with one file part (the closing delimiter only when closed).
std::string multipartBody(const std::string& boundary, const std::string& disposition,
                          const std::string& data, bool closed = true);
// A POST of that body to the target; Content-Length is the body's size unless announced.
std::string multipartRequest(const std::string& target, const std::string& boundary,
                             const std::string& body, const std::string& user_agent = "test",
                             size_t announced = std::string::npos);

}  // namespace velk::test
