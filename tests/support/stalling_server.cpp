/*
 * Serves one client of a loopback socket whose port the kernel picks. A thread accepts the first
 * connection, reads its request head and sends a reply head with no length followed by the body,
 * then returns while leaving the client socket open, so the peer waits for bytes that never come.
 * The destructor shuts down the listening socket to end a blocked accept, joins the thread, and
 * only then closes client_.
 */
#include "support/stalling_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velk::test {

StallingServer::StallingServer(std::string body) : body_(std::move(body)) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // addr's port is zero, so the kernel binds a free port; getsockname reads it back.
  bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listen(fd_, 4);
  thread_ = std::thread([this] { serve(); });
}

StallingServer::~StallingServer() {
  shutdown(fd_, SHUT_RDWR);  // wakes a pending accept
  thread_.join();
  if (client_ >= 0) close(client_);
  close(fd_);
}

std::string StallingServer::url(const std::string& name) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void StallingServer::serve() {
  client_ = accept(fd_, nullptr, nullptr);
  if (client_ < 0) return;
  accepted_ = true;
  // With an empty body the connection is taken, but nothing is read or sent.
  if (body_.empty()) return;
  std::string request;
  char buf[1024];
  // Only the end of the head matters; its contents are never examined.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(client_, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  // No length: the source cannot seek, and the client waits for more after the body.
  const std::string reply =
      "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body_;
  for (size_t sent = 0; sent < reply.size();) {
    // MSG_NOSIGNAL turns a departed client into an error return rather than a SIGPIPE that would
    // end the test process.
    const ssize_t n = send(client_, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace velk::test
