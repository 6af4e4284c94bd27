/*
 * Serves bodies over HTTP at a paced rate, with optional ranges and a cut-off. A single-body
 * server keys its file under "", which answers any path; the map form keys each file as "/name".
 * The accept loop polls every 50 ms so that quit_ is seen. Each connection runs on its own thread,
 * which after serving waits for quit_, so that serve() can shut down every client socket, join all
 * threads and only then close the descriptors.
 */
#include "support/paced_http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace velk::test {

namespace {

struct Request {
  std::string path;
  long long range_start = 0;  // the first byte of the range asked for (0 without one)
};

// Reads the request head; false when the client went away first.
bool readRequest(int fd, Request* out) {
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    request.append(buf, static_cast<size_t>(n));
  }
  // The path lies between the first two spaces of the request line, so "GET /a.ts HTTP/1.1" gives
  // "/a.ts"; it stays empty when there is no second space.
  const size_t path_at = request.find(' ');
  const size_t path_end = path_at == std::string::npos ? path_at : request.find(' ', path_at + 1);
  if (path_end != std::string::npos) out->path = request.substr(path_at + 1, path_end - path_at - 1);
  std::string lower = request;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // Header names are matched on a lowered copy of the same length, so the offset also indexes the
  // original. 15 is the length of "\r\nrange: bytes=", and atoll stops at '-', so "bytes=2048-"
  // gives 2048.
  const size_t at = lower.find("\r\nrange: bytes=");
  out->range_start = at == std::string::npos ? 0 : std::atoll(request.c_str() + at + 15);
  return true;
}

bool sendAll(int fd, const char* data, size_t size) {
  for (size_t sent = 0; sent < size;) {
    const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

PacedHttpServer::PacedHttpServer(std::string body, PacedShape shape) {
  served_[""] = std::make_unique<Served>();
  served_[""]->file = PacedFile{std::move(body), shape};
  thread_ = std::thread([this] { serve(); });
}

PacedHttpServer::PacedHttpServer(const std::map<std::string, PacedFile>& files) {
  for (const auto& [name, file] : files) {
    served_["/" + name] = std::make_unique<Served>();
    served_["/" + name]->file = file;
  }
  thread_ = std::thread([this] { serve(); });
}

// True once any served file has been cut off at its stop point.
bool PacedHttpServer::silent() const {
  for (const auto& entry : served_)
    if (entry.second->silent.load()) return true;
  return false;
}

// A "" entry takes every path; otherwise the match is exact, and a null result is answered with
// 404.
PacedHttpServer::Served* PacedHttpServer::servedAt(const std::string& path) {
  auto at = served_.find("");
  if (at == served_.end()) at = served_.find(path);
  return at == served_.end() ? nullptr : at->second.get();
}

PacedHttpServer::~PacedHttpServer() {
  quit_ = true;
  listener_.shutDown();
  thread_.join();
}

int PacedHttpServer::acceptWithin(int wait_ms) {
  pollfd p{listener_.fd(), POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0 || quit_) return -1;
  return accept(listener_.fd(), nullptr, nullptr);
}

void PacedHttpServer::serve() {
  while (!quit_) {
    // acceptWithin returns -1 on timeout or quit, and the loop then rechecks quit_.
    const int fd = acceptWithin(50);
    if (fd < 0) continue;
    clients_.push_back(fd);
    connections_.emplace_back([this, fd] {
      serveConnection(fd);
      // The descriptor is not closed here; it is closed only when serve() ends, so a connection
      // cut off at its stop stays open.
      waitForTheEnd();
    });
  }
  // A send blocked on a client that stopped reading gives up once its socket is shut down.
  for (int fd : clients_) shutdown(fd, SHUT_RDWR);
  for (std::thread& t : connections_) t.join();
  for (int fd : clients_) close(fd);
}

void PacedHttpServer::waitForTheEnd() const {
  while (!quit_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void PacedHttpServer::serveConnection(int fd) {
  // Counts every accepted connection, including one whose head never arrives.
  requests_ += 1;
  Request request;
  if (!readRequest(fd, &request)) return;
  Served* served = servedAt(request.path);
  if (!served) {
    const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(fd, missing.data(), missing.size());
    shutdown(fd, SHUT_WR);
    return;
  }
  // A file that does not answer reads the head and sends nothing, leaving the client waiting.
  if (!served->file.shape.answers) return;
  const std::string& body = served->file.body;
  const PacedShape& shape = served->file.shape;
  const long long start = shape.seekable ? request.range_start : 0;
  const size_t size = body.size();
  const size_t from = std::min<size_t>(size_t(start), size);
  // A stop point applies only when the read starts before it, and 0 means no stop. For size 1000
  // and stop 400, a read from 0 stops at 400 and a read from 500 runs to 1000.
  const size_t stop_at = from < shape.stop_after_bytes ? shape.stop_after_bytes : size;
  // After a cut-off, a later request that would stop short again gets no reply at all.
  if (stop_at < size && served->silent.load()) {
    if (shape.closes_at_stop) shutdown(fd, SHUT_RDWR);
    return;
  }
  if (from > 0) ranges_ += 1;
  std::string head;
  // Without seeking, an HTTP/1.0 head with no length is sent, so the body ends only when the
  // connection does.
  if (!shape.seekable) {
    head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
  } else if (from > 0) {
    head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
           std::to_string(size - 1) + "/" + std::to_string(size) + "\r\n";
  } else {
    head = "HTTP/1.1 200 OK\r\n";
  }
  if (shape.seekable) {
    head += "Content-Length: " + std::to_string(size - from) +
            "\r\nAccept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  }
  if (!sendAll(fd, head.data(), head.size())) return;
  const auto t0 = std::chrono::steady_clock::now();
  size_t done = 0;
  for (size_t at = from; at < size && !quit_;) {
    // Reaching the stop marks the file silent and either shuts the socket or leaves it open
    // mid-body.
    if (at >= stop_at) {
      served->silent = true;
      if (shape.closes_at_stop) shutdown(fd, SHUT_RDWR);
      return;
    }
    const size_t n = std::min({shape.piece_bytes, size - at, stop_at - at});
    if (!sendAll(fd, body.data() + at, n)) return;
    at += n;
    done += n;
    sent_ += n;
    if (shape.bytes_per_s == 0) continue;
    // The due time is t0 plus done*1e6/bytes_per_s microseconds; at 64000 B/s, 16000 bytes are due
    // at 250 ms. The sleeps of at most 20 ms keep quit_ noticed, and a rate of 0 sends unpaced.
    const auto due = t0 + std::chrono::microseconds(int64_t(done) * 1'000'000 / int64_t(shape.bytes_per_s));
    while (!quit_ && std::chrono::steady_clock::now() < due) {
      std::this_thread::sleep_until(std::min(due, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
    }
  }
  // The whole body is sent: the server closes (the client sees the end).
  shutdown(fd, SHUT_WR);
}

}  // namespace velk::test
