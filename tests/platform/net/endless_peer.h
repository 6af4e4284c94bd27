// Peers that never finish: a server that answers every request with a head and then a filler
// repeated until the client stops taking it, a client that does the same to a server (each
// reports how many bytes the other side took; a bounded reader takes a little, an unbounded one
// all of kEndlessCapBytes), and a server that accepts every connection and never answers. Beside
// them, a server that gives one fixed reply.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_servers.h"

namespace velk::test {

inline constexpr size_t kEndlessCapBytes = 64u << 20;

// Sends head, then filler over and over, until a send fails or kEndlessCapBytes went out; the
// bytes sent. A send blocked for 30 s counts as a failure.
inline size_t sendEndlessly(int fd, const std::string& head, const std::string& filler) {
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  std::string repeated;
  while (repeated.size() < 64 * 1024) repeated += filler;
  std::string piece = head + repeated;
  size_t at = 0;
  size_t sent = 0;
  while (sent < kEndlessCapBytes) {
    const ssize_t n = send(fd, piece.data() + at, piece.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
    at += size_t(n);
    if (at == piece.size()) {
      piece = repeated;
      at = 0;
    }
  }
  return sent;
}

class EndlessReplyServer {
 public:
  EndlessReplyServer(std::string head, std::string filler)
      : head_(std::move(head)), filler_(std::move(filler)), thread_([this] { serve(); }) {}
  ~EndlessReplyServer() { finish(); }
  std::string url(const std::string& name) const { return listener_.url(name); }
  // Waits until the first client went away (or never came); the bytes it took.
  size_t finish() {
    listener_.shutDown();
    if (thread_.joinable()) thread_.join();
    return taken_;
  }

 private:
  void serve() {
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    if (readRequestHead(client)) taken_ = sendEndlessly(client, head_, filler_);
    close(client);
  }
  LoopbackListener listener_;
  const std::string head_;
  const std::string filler_;
  std::atomic<size_t> taken_{0};
  std::thread thread_;
};

// Answers one request with `reply` as it stands, then closes.
class OneReply {
 public:
  explicit OneReply(std::string reply) : reply_(std::move(reply)), thread_([this] { serve(); }) {}
  ~OneReply() {
    listener_.shutDown();
    thread_.join();
  }
  std::string url(const std::string& name = "x") const { return listener_.url(name); }

 private:
  void serve() {
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    if (readRequestHead(client)) send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    close(client);
  }
  LoopbackListener listener_;
  const std::string reply_;
  std::thread thread_;
};

// Accepts every connection and never answers, holding them until it is destroyed.
class HoldingServer {
 public:
  HoldingServer() : thread_([this] { serve(); }) {}
  ~HoldingServer() {
    listener_.shutDown();
    thread_.join();
    for (int fd : clients_) close(fd);
  }
  std::string url(const std::string& name) const { return listener_.url(name); }
  // The connections accepted so far.
  int accepted() const { return accepted_; }

 private:
  void serve() {
    for (;;) {
      const int client = accept(listener_.fd(), nullptr, nullptr);
      if (client < 0) return;
      clients_.push_back(client);  // serving thread only until it has ended
      ++accepted_;
    }
  }
  LoopbackListener listener_;
  std::vector<int> clients_;
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// Connects to 127.0.0.1:port and sends an endless request; the bytes the server took.
inline size_t sendEndlessRequest(uint16_t port, const std::string& head, const std::string& filler) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t taken = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) taken = sendEndlessly(fd, head, filler);
  close(fd);
  return taken;
}

}  // namespace velk::test
