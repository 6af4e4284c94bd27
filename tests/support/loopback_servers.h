// HTTP sources on 127.0.0.1 for tests of network opens: one that stalls (deadlines, aborts on
// blocked opens), one that streams a body over time (network-stream playback) and one that breaks
// off part-way, as a server that goes away.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velk::test {

// A listening socket on 127.0.0.1 with a port of the system's choosing.
class LoopbackListener {
 public:
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  int port() const { return port_; }
  std::string url(const std::string& name) const;
  // Wakes a pending accept (it then fails); call before joining the serving thread.
  void shutDown();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Reads one request head from `fd`; false when the client went away first.
bool readRequestHead(int fd);

// Sends `body` (nothing at all when it is empty, not even a reply head) to the first client and
// then stalls until it is destroyed.
class StallingServer {
 public:
  explicit StallingServer(std::string body = {});
  ~StallingServer();

  int port() const { return listener_.port(); }
  std::string url(const std::string& name) const { return listener_.url(name); }
  // A client has connected.
  bool accepted() const { return accepted_; }

 private:
  void serve();

  LoopbackListener listener_;
  const std::string body_;
  int client_ = -1;  // written by the serving thread only, read after it has ended
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

// Answers every request with a 200 reply carrying `body`, sent in 16 KiB pieces 2 ms apart so
// that it arrives over time like a live stream, then closes the connection.
class StreamingServer {
 public:
  explicit StreamingServer(std::string body);
  ~StreamingServer();

  std::string url(const std::string& name) const { return listener_.url(name); }

 private:
  void serve();

  LoopbackListener listener_;
  const std::string body_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

// Serves `body` (ranges too, as a file server does) until it has sent `budget_bytes` in all, and
// then holds the connection open until breakOff() closes it; every later connection is closed
// unanswered (the server is gone).
class BreakingServer {
 public:
  BreakingServer(std::string body, size_t budget_bytes);
  ~BreakingServer();

  std::string url(const std::string& name) const { return listener_.url(name); }
  void breakOff() { broken_ = true; }

 private:
  void serve();

  LoopbackListener listener_;
  const std::string body_;
  size_t budget_bytes_;  // the serving thread's only
  std::atomic<bool> broken_{false};
  std::thread thread_;
};

// Answers every request with the whole reply (head and body) that `answer` makes of its request
// head, then closes the connection; keeps the heads it was sent.
class AnsweringServer {
 public:
  using Answer = std::function<std::string(const std::string& head)>;
  explicit AnsweringServer(Answer answer);
  ~AnsweringServer();

  std::string url(const std::string& name) const { return listener_.url(name); }
  std::vector<std::string> heads() const;

  // A reply of that status line with `body` (Content-Length set, the connection closed).
  static std::string reply(const std::string& status_line, const std::string& body = {},
                           const std::string& more_headers = {});

 private:
  void serve();

  LoopbackListener listener_;
  const Answer answer_;
  mutable std::mutex mutex_;  // guards heads_
  std::vector<std::string> heads_;
  std::atomic<bool> quit_{false};
  std::thread thread_;
};

}  // namespace velk::test
