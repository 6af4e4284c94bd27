// A network source that stalls, for tests of deadlines and aborts on blocked opens.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace velk::test {

// An HTTP source on 127.0.0.1 that sends `body` (nothing at all when it is empty, not even a
// reply head) to the first client and then stalls until it is destroyed.
class StallingServer {
 public:
  explicit StallingServer(std::string body = {});
  ~StallingServer();
  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& name) const;
  // A client has connected.
  bool accepted() const { return accepted_; }

 private:
  void serve();

  const std::string body_;
  int fd_ = -1;
  int port_ = 0;
  int client_ = -1;  // written by the serving thread only, read after it has ended
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

}  // namespace velk::test
