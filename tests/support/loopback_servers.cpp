#include "support/loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace velk::test {

// The zeroed address leaves the port at 0, so bind takes a port of the system's choosing, and
// getsockname reads back which one.
LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listen(fd_, 8);
}

LoopbackListener::~LoopbackListener() { close(fd_); }

std::string LoopbackListener::url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

// Shutting down the listening socket wakes the serving thread's accept with an error, ending each
// serve() loop.
void LoopbackListener::shutDown() { shutdown(fd_, SHUT_RDWR); }

// Accumulates received bytes until "\r\n\r\n" appears. A peer close (0) or an error gives false,
// and the head itself is discarded.
bool readRequestHead(int fd) {
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    request.append(buf, static_cast<size_t>(n));
  }
  return true;
}

StallingServer::StallingServer(std::string body) : body_(std::move(body)) {
  thread_ = std::thread([this] { serve(); });
}

// The thread is joined before client_ is closed because only the serving thread writes client_.
StallingServer::~StallingServer() {
  listener_.shutDown();
  thread_.join();
  if (client_ >= 0) close(client_);
}

// Accepts one client only; the thread then ends but the connection stays open until the destructor
// closes it, which is the stall. With an empty body the request is not even read.
void StallingServer::serve() {
  client_ = accept(listener_.fd(), nullptr, nullptr);
  if (client_ < 0) return;
  accepted_ = true;
  if (body_.empty() || !readRequestHead(client_)) return;
  // No length: the source cannot seek, and the client waits for more after the body.
  const std::string reply =
      "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body_;
  for (size_t sent = 0; sent < reply.size();) {
    const ssize_t n = send(client_, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

StreamingServer::StreamingServer(std::string body) : body_(std::move(body)) {
  thread_ = std::thread([this] { serve(); });
}

StreamingServer::~StreamingServer() {
  quit_ = true;
  listener_.shutDown();
  thread_.join();
}

void StreamingServer::serve() {
  while (!quit_) {
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    if (readRequestHead(client)) {
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                               std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
      send(client, head.data(), head.size(), MSG_NOSIGNAL);
      // 16384 bytes at most per send, with a 2 ms pause after each, caps the rate near 8 MB/s;
      // quit_ cuts a body short.
      for (size_t off = 0; off < body_.size() && !quit_;) {
        const ssize_t n = send(client, body_.data() + off,
                               std::min<size_t>(body_.size() - off, 16384), MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    close(client);
  }
}

BreakingServer::BreakingServer(std::string body, size_t budget_bytes)
    : body_(std::move(body)), budget_bytes_(budget_bytes) {
  thread_ = std::thread([this] { serve(); });
}

// Setting broken_ also releases a connection held at the exhausted budget, so the join can finish.
BreakingServer::~BreakingServer() {
  broken_ = true;
  listener_.shutDown();
  thread_.join();
}

namespace {

// The request head, or empty when the client went away first.
std::string readHead(int fd) {
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    request.append(buf, static_cast<size_t>(n));
  }
  return request;
}

}  // namespace

void BreakingServer::serve() {
  for (;;) {
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    // Once broken, a new client is closed without its head being read.
    const std::string head = broken_ ? std::string() : readHead(client);
    if (!head.empty()) {
      size_t from = 0;
      const size_t range = head.find("Range: bytes=");
      // 13 is the length of "Range: bytes=". stoul reads the start digits, clamped to the body
      // size; for a 1000-byte body, "bytes=400-" gives 206, "bytes 400-999/1000" and
      // Content-Length 600.
      if (range != std::string::npos) from = std::min(body_.size(), std::stoul(head.substr(range + 13)));
      std::string reply =
          (from > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                          std::to_string(body_.size() - 1) + "/" + std::to_string(body_.size()) + "\r\n"
                    : std::string("HTTP/1.1 200 OK\r\n")) +
          "Content-Type: video/mp4\r\nAccept-Ranges: bytes\r\nContent-Length: " +
          std::to_string(body_.size() - from) + "\r\nConnection: close\r\n\r\n";
      // Content-Length announces the whole rest, but only the remaining budget is sent. With 500
      // left from 400 of 1000, 500 bytes go out and the budget drops to 0, leaving the client 100
      // bytes short.
      reply += body_.substr(from, budget_bytes_);
      budget_bytes_ -= std::min(budget_bytes_, body_.size() - from);
      for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      while (budget_bytes_ == 0 && !broken_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(client);
  }
}

AnsweringServer::AnsweringServer(Answer answer) : answer_(std::move(answer)) {
  thread_ = std::thread([this] { serve(); });
}

AnsweringServer::~AnsweringServer() {
  quit_ = true;
  listener_.shutDown();
  thread_.join();
}

// Returns a copy under the mutex because the serving thread appends concurrently.
std::vector<std::string> AnsweringServer::heads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

// more_headers goes in verbatim before the Connection line, so each of its headers must end in
// "\r\n".
std::string AnsweringServer::reply(const std::string& status_line, const std::string& body,
                                   const std::string& more_headers) {
  return "HTTP/1.1 " + status_line + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + more_headers +
         "Connection: close\r\n\r\n" + body;
}

void AnsweringServer::serve() {
  while (!quit_) {
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    // A client that leaves before its head is complete is neither recorded nor answered.
    const std::string head = readHead(client);
    if (!head.empty()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The head is recorded before answer_ runs, so heads() shows the request even while its
        // reply is being made.
        heads_.push_back(head);
      }
      const std::string out = answer_(head);
      for (size_t sent = 0; sent < out.size() && !quit_;) {
        const ssize_t n = send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
    }
    close(client);
  }
}

}  // namespace velk::test
