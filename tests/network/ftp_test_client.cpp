/*
 * A blocking FTP client for tests over plain loopback sockets. The constructor connects and reads
 * the greeting. readLine buffers received bytes in pending_ and hands out CRLF-ended lines,
 * readReply gathers a whole single- or multi-line reply from them, and command is sendRaw followed
 * by readReply. For data, openPassive parses the PASV or EPSV reply and connects to the port it
 * names, while listenActive binds a kernel-chosen loopback port and announces it with PORT, EPRT
 * or LPRT, and acceptData then takes the server's connection. The static readAll and writeAll
 * drain or fill a data socket and then close it.
 */
#include "network/ftp_test_client.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velk::test {

namespace {
constexpr int kTimeoutMs = 20000;

// Sets 20-second receive and send timeouts. When they expire, recv and send return -1, so every
// read and write loop below ends instead of blocking forever.
void setTimeouts(int fd) {
  timeval tv{kTimeoutMs / 1000, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
}  // namespace

int connectLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  setTimeouts(fd);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

FtpTestClient::FtpTestClient(uint16_t port) {
  control_ = connectLoopback(port);
  // greeting_ stays empty when the connection fails or no full line arrives before the timeout.
  if (control_ >= 0) greeting_ = readReply();
}

FtpTestClient::~FtpTestClient() { close(); }

void FtpTestClient::close() {
  if (control_ >= 0) ::close(control_);
  control_ = -1;
}

bool FtpTestClient::sendRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(control_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Serves lines from pending_ first and calls recv only when no complete CRLF line is buffered.
// Bytes after the returned line stay in pending_ for the next call. It returns false on close,
// error or timeout, and a partial line stays buffered.
bool FtpTestClient::readLine(std::string& line) {
  while (true) {
    size_t end = pending_.find("\r\n");
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      return true;
    }
    char buffer[4096];
    ssize_t n = ::recv(control_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending_.append(buffer, size_t(n));
  }
}

std::string FtpTestClient::readReply() {
  std::string first;
  if (control_ < 0 || !readLine(first)) return {};
  std::string reply = first;
  // A first line of the form "ddd-" opens a multi-line reply that ends at the first line starting
  // with the same three digits and a space; for example, "221-" ends at "221 ". If the connection
  // ends first, the lines gathered so far are returned.
  if (first.size() >= 4 && first[3] == '-') {
    const std::string end = first.substr(0, 3) + " ";
    std::string line;
    while (readLine(line)) {
      reply += "\n" + line;
      if (line.compare(0, 4, end) == 0) break;
    }
  }
  return reply;
}

std::string FtpTestClient::command(const std::string& line) {
  if (!sendRaw(line + "\r\n")) return {};
  return readReply();
}

// Reads and discards anything still arriving, because only recv returning 0 or an error counts as
// closed. A poll timeout or poll failure returns false.
bool FtpTestClient::closedWithin(int timeout_ms) {
  pollfd p{control_, POLLIN, 0};
  while (::poll(&p, 1, timeout_ms) > 0) {
    char buffer[4096];
    ssize_t n = ::recv(control_, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
  return false;
}

// Starts from the bytes readLine already buffered, so nothing that was read ahead is lost.
std::string FtpTestClient::restUntilClosed() {
  std::string rest = std::move(pending_);
  pending_.clear();
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(control_, buffer, sizeof buffer, 0)) > 0) rest.append(buffer, size_t(n));
  return rest;
}

int FtpTestClient::openPassive(bool extended) {
  const std::string reply = command(extended ? "EPSV" : "PASV");
  const size_t open = reply.find('(');
  if (open == std::string::npos) return -1;
  if (extended) {
    unsigned port = 0;
    // The port sits between "(|||" and "|)". The connection always goes to loopback, whatever
    // address the server uses.
    if (reply.rfind("229 ", 0) != 0 || std::sscanf(reply.c_str() + open, "(|||%u|)", &port) != 1)
      return -1;
    return connectLoopback(uint16_t(port));
  }
  unsigned h[4], p1 = 0, p2 = 0;
  if (reply.rfind("227 ", 0) != 0 ||
      std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h[0], &h[1], &h[2], &h[3], &p1,
                  &p2) != 6)
    return -1;
  // The last two numbers are the port's high and low bytes, so "(127,0,0,1,4,1)" gives 4*256+1 =
  // 1025. The four address numbers are read but the connection goes to loopback.
  return connectLoopback(uint16_t(p1 * 256 + p2));
}

int FtpTestClient::listenActive(const std::string& mode, std::string* reply) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port is left at zero, so the kernel picks a free one; getsockname then writes that port
  // back into addr.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 1) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  setTimeouts(fd);
  const unsigned port = ntohs(addr.sin_port);
  char line[200];
  // The port is split the same way for PORT and LPRT; for example, 2121 becomes "8,73" because
  // 8*256+73 = 2121. In LPRT, "4,4,...,2" names family 4, four address bytes and two port bytes.
  if (mode == "PORT")
    std::snprintf(line, sizeof line, "PORT 127,0,0,1,%u,%u", port >> 8, port & 255);
  else if (mode == "EPRT")
    std::snprintf(line, sizeof line, "EPRT |1|127.0.0.1|%u|", port);
  else
    std::snprintf(line, sizeof line, "LPRT 4,4,127,0,0,1,2,%u,%u", port >> 8, port & 255);
  const std::string answer = command(line);
  if (reply) *reply = answer;
  // Only a 2xx answer keeps the listener. Otherwise it is closed and -1 is returned, so the caller
  // never holds an announced but refused port.
  if (answer.empty() || answer[0] != '2') {
    ::close(fd);
    return -1;
  }
  return fd;
}

int FtpTestClient::acceptData(int listener) {
  pollfd p{listener, POLLIN, 0};
  // The listener is closed whether or not a connection came, so callers must not close it again.
  // The result is -1 when nothing connects within 20 seconds.
  int fd = ::poll(&p, 1, kTimeoutMs) > 0 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  ::close(listener);
  if (fd >= 0) setTimeouts(fd);
  return fd;
}

std::string FtpTestClient::readAll(int fd) {
  std::string bytes;
  if (fd < 0) return bytes;
  std::string buffer(1 << 16, '\0');
  while (true) {
    ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    bytes.append(buffer.data(), size_t(n));
  }
  ::close(fd);
  return bytes;
}

// The result is true only if every byte was sent. The socket is closed even after a partial send.
bool FtpTestClient::writeAll(int fd, const std::string& bytes) {
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(fd);
  return done == bytes.size();
}

}  // namespace velk::test
