/*
 * Implements the test clients: a loopback TCP socket whose blocking work runs on a worker thread
 * through whilePumping, so the server on the same main loop keeps serving, plus a child-process
 * runner, a PATH lookup and builders for noise bytes and multipart requests. RawClient keeps
 * received but unreturned bytes in pending_, so readReply and readUntil can be called in turn on
 * one connection and each picks up where the last stopped. A client whose socket failed to open
 * has fd_ -1, and every method then returns at once.
 */
#include "network/http_test_client.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "network/http_head.h"
#include "platform/core/clock.h"

// Declared for posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace velk::test {

// Linear scan where the first match wins, so a repeated header yields its earliest value.
std::string HTTPReply::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return value;
  return "";
}

bool HTTPReply::hasHeader(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equalsIgnoringCase(key, name)) return true;
  return false;
}

RawClient::RawClient(platform::MainLoop& loop, uint16_t port, const char* from) : loop_(loop) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // inet_pton returns 1 only for a valid dotted address; a bad address or a failed bind leaves
    // fd_ at -1, which connected() reports.
    if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The connection completes in the kernel's backlog; the server accepts it on the loop later.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawClient::~RawClient() { close(); }

// Resetting fd_ makes a second call, including the destructor's, do nothing.
void RawClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RawClient::send(std::string_view bytes) {
  if (fd_ < 0) return false;
  return whilePumping(loop_, [&] {
    size_t done = 0;
    while (done < bytes.size()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
      // would end the test process.
      ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      // Partial writes loop on; a zero or failed write ends with false.
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  });
}

namespace {

// Reads more bytes into buf; 0 on close, -1 on time-out or error.
int readSome(int fd, std::string& buf, int64_t deadline_ms) {
  // Only EINTR retries, and left is recomputed each pass, so retries never stretch the total wait
  // past deadline_ms.
  for (;;) {
    int64_t left = deadline_ms - monotonic_ms();
    if (left <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, int(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    char tmp[65536];
    ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;  // a reset counts as a close
    buf.append(tmp, size_t(n));
    // One recv per call; callers loop until they have what they need.
    return n == 0 ? 0 : 1;
  }
}

}  // namespace

HTTPReply RawClient::readReply(bool head_only, int timeout_ms) {
  if (fd_ < 0) return {};
  return whilePumping(loop_, [&] {
    HTTPReply reply;
    // One deadline covers both head and body, so timeout_ms bounds the whole reply.
    const int64_t deadline = monotonic_ms() + timeout_ms;
    size_t end;
    // Bytes left over in pending_ from an earlier read are searched before reading more.
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (readSome(fd_, pending_, deadline) <= 0) return reply;
    std::string head = pending_.substr(0, end);
    // The +4 drops the blank line, so pending_ now starts at the body.
    pending_.erase(0, end + 4);
    size_t line_end = head.find("\r\n");
    reply.status_line = head.substr(0, line_end);
    size_t sp = reply.status_line.find(' ');
    // For "HTTP/1.1 302 Found", atoi on the text after the first space gives 302; with no space,
    // status stays 0.
    if (sp != std::string::npos) reply.status = std::atoi(reply.status_line.c_str() + sp + 1);
    // Each pass takes the line after line_end; the last header line has no CRLF left because the
    // blank line was cut off, so npos takes the rest.
    while (line_end != std::string::npos) {
      size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      std::string line = head.substr(start, line_end == std::string::npos ? line_end : line_end - start);
      std::string name, value;
      if (parseHeaderLine(line, name, value)) reply.headers.emplace_back(name, value);
    }
    // A reply to HEAD carries no body, whatever Content-Length says.
    if (head_only) {
      reply.complete = true;
      return reply;
    }
    if (reply.hasHeader("Content-Length")) {
      size_t length = std::strtoull(reply.header("Content-Length").c_str(), nullptr, 10);
      while (pending_.size() < length)
        if (readSome(fd_, pending_, deadline) <= 0) return reply;
      reply.body = pending_.substr(0, length);
      pending_.erase(0, length);
    } else {
      // Without a length, reading runs to the close or the deadline, and either way what arrived
      // becomes the body.
      while (readSome(fd_, pending_, deadline) > 0) {
      }
      reply.body.swap(pending_);
    }
    reply.complete = true;
    return reply;
  });
}

std::string RawClient::readUntil(std::string_view delimiter, int timeout_ms) {
  if (fd_ < 0) return {};
  return whilePumping(loop_, [&]() -> std::string {
    const int64_t deadline = monotonic_ms() + timeout_ms;
    size_t end;
    while ((end = pending_.find(delimiter)) == std::string::npos)
      if (readSome(fd_, pending_, deadline) <= 0) return {};
    std::string out = pending_.substr(0, end + delimiter.size());
    pending_.erase(0, end + delimiter.size());
    return out;
  });
}

bool RawClient::closedWithin(int timeout_ms) {
  if (fd_ < 0) return true;
  return whilePumping(loop_, [&] {
    const int64_t deadline = monotonic_ms() + timeout_ms;
    std::string sink;
    for (;;) {
      int r = readSome(fd_, sink, deadline);
      // A close or reset counts as closed; bytes before it go into sink and are dropped.
      if (r == 0) return true;
      if (r < 0) return false;
    }
  });
}

bool RawClient::silentFor(int ms) {
  if (fd_ < 0) return false;
  return whilePumping(loop_, [&] {
    std::string got;
    int r = readSome(fd_, got, monotonic_ms() + ms);
    // Only a time-out with nothing received counts as silence.
    return r < 0 && got.empty();
  });
}

std::pair<int, std::string> runProgram(platform::MainLoop& loop,
                                       const std::vector<std::string>& argv) {
  return whilePumping(loop, [&]() -> std::pair<int, std::string> {
    int out[2];
    // Both ends are close-on-exec; dup2 gives the child a fresh fd 1 without the flag, so only
    // stdout carries the pipe into the program.
    if (::pipe2(out, O_CLOEXEC) != 0) return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string output;
    if (rc == 0) {
      char buf[65536];
      ssize_t n;
      // The pipe is drained before waitpid, so a child that fills the pipe buffer cannot block
      // both sides.
      while ((n = ::read(out[0], buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        output.append(buf, size_t(n));
      }
    }
    ::close(out[0]);
    // A failed spawn has no child to reap.
    if (rc != 0) return {-1, ""};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
  });
}

bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  // An unset PATH searches nothing; an empty entry gives dir "" and checks "/name".
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

// Pseudo-random bytes, fast enough for 100 MB.
std::string noise(size_t size, uint64_t seed) {
  std::string bytes(size, '\0');
  // The multiply and +1 keep seed 0 from giving state 0, which xorshift would never leave.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  size_t i = 0;
  // Each xorshift step fills 8 bytes in host byte order.
  for (; i + 8 <= size; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(&bytes[i], &x, 8);
  }
  // The last size%8 bytes come from the index: size 10 makes bytes 8 and 9 char(248) and char(23).
  for (; i < size; ++i) bytes[i] = char(i * 31);
  return bytes;
}

std::string multipartBody(const std::string& boundary, const std::string& disposition,
                          const std::string& data, bool closed) {
  std::string body = "--" + boundary + "\r\nContent-Disposition: " + disposition +
                     "\r\nContent-Type: application/octet-stream\r\n\r\n" + data;
  // closed false leaves a body without its end, for unfinished uploads.
  if (closed) body += "\r\n--" + boundary + "--\r\n";
  return body;
}

std::string multipartRequest(const std::string& target, const std::string& boundary,
                             const std::string& body, const std::string& user_agent, size_t announced) {
  // A value other than npos lets the head announce more than is sent, such as 1000000 over 50000
  // bytes.
  return "POST " + target + " HTTP/1.1\r\nHost: x\r\nUser-Agent: " + user_agent +
         "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
         "\r\nContent-Length: " + std::to_string(announced == std::string::npos ? body.size() : announced) +
         "\r\n\r\n" + body;
}

}  // namespace velk::test
