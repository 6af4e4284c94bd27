// The transfer server under resource pressure: no descriptor left to accept with, more clients
// than it keeps connections for, and clients that hold a connection without using it.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <cerrno>
#include <cstdio>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include "network/http_fixture.h"
#include "network/refused_clients.h"
#include "support/descriptor_limit.h"

namespace velk::test {
namespace {

std::string get(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

// Standard error goes to a file while it lives; lines() counts the lines holding a text.
class CapturedStderr {
 public:
  CapturedStderr() : path_(dir_.path() + "/stderr") {
    saved_ = ::dup(2);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~CapturedStderr() { restore(); }
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  int lines(const std::string& text) const {
    std::string all = readFile(path_);
    int count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }

 private:
  TempDir dir_;
  std::string path_;
  int saved_ = -1;
};

double threadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// With no descriptor left, the accept fails at once each time it is tried: the server pauses
// between tries instead of spinning the loop, logs the episode once, and serves the waiting
// client once descriptors are back.
TEST_F(HTTPServerTest, AcceptPausesWhileNoDescriptorIsLeft) {
  {
    // UndefinedBehaviorSanitizer checks a dynamic type on its first use and needs descriptors
    // to do so: the loop's timer queue is used once before they run out.
    boost::asio::steady_timer warm_up(loop->io(), std::chrono::milliseconds(1));
    warm_up.async_wait([](const boost::system::error_code&) {});
    loop->runFor(20);
  }
  auto client = connect();  // waits in the backlog until the server can accept it
  CapturedStderr log;
  double cpu_s = 0;
  {
    ScopedNoFreeDescriptors no_fds;
    ASSERT_TRUE(no_fds.active());
    const double before = threadCpuSeconds();
    loop->runFor(1500);
    cpu_s = threadCpuSeconds() - before;
  }
  EXPECT_EQ(server->numberOfHTTPConnections(), 0u);
  putHomeFile("f", "served");
  service.names = {"f"};
  EXPECT_EQ(client->send(get("/files/f")), true);
  HTTPReply reply = client->readReply();
  log.restore();
  EXPECT_EQ(reply.body, "served");
  EXPECT_EQ(log.lines("Accepting a connection failed"), 1);
  EXPECT_EQ(log.lines("Accepting connections again"), 1);
  // A spinning loop burns the whole 1.5 s; pausing 100 ms between tries costs next to nothing.
  EXPECT_LT(cpu_s, 0.5);
}

// Open descriptors of this process (clients and server alike).
size_t openDescriptors() {
  return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                              std::filesystem::directory_iterator()));
}

// Beyond the cap, each newcomer is answered 503 and closed while the live connections are served
// on; a connection that ends makes room for the next newcomer. Refused clients that neither read
// nor close are held only a few at a time: a flood of them costs the server a bounded number of
// descriptors, and each still hears its 503.
TEST_F(HTTPServerTest, BeyondTheCapNewcomersAreAnswered503) {
  server->setMaxConnections(3);
  putHomeFile("f", "served");
  service.names = {"f"};
  std::vector<std::unique_ptr<RawClient>> clients;
  for (int i = 0; i < 3; ++i) clients.push_back(connect());
  ASSERT_TRUE(loop->runUntil([&] { return server->numberOfHTTPConnections() == 3; }, 10000));
  CapturedStderr log;
  auto newcomer = connect();
  ASSERT_TRUE(newcomer->send(get("/files/f")));
  HTTPReply refused = newcomer->readReply();
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.header("Content-Length"), "0");
  EXPECT_TRUE(newcomer->closedWithin(10000));
  for (auto& client : clients) ASSERT_TRUE(client->send(get("/files/f")));
  for (auto& client : clients) EXPECT_EQ(client->readReply().body, "served");

  const size_t before = openDescriptors();
  constexpr size_t kFlood = 3 * RefusedClients::kMaxPending;
  std::vector<std::unique_ptr<RawClient>> flood;
  for (size_t i = 0; i < kFlood; ++i) flood.push_back(connect());
  for (auto& client : flood) EXPECT_EQ(client->readReply(false, 10000).status, 503);
  // Every flooding client was accepted and answered; the server holds few of them.
  EXPECT_LE(openDescriptors(), before + kFlood + RefusedClients::kMaxPending);
  for (auto& client : flood) EXPECT_TRUE(client->closedWithin(10000));
  log.restore();
  EXPECT_EQ(log.lines("Refusing new connections"), 1);

  clients[0]->close();
  ASSERT_TRUE(loop->runUntil([&] { return server->numberOfHTTPConnections() == 2; }, 10000));
  auto next = connect();
  ASSERT_TRUE(next->send(get("/files/f")));
  EXPECT_EQ(next->readReply().body, "served");
}

// A connection that has not finished a request head within the limit is closed, whether it sent
// nothing, dribbles a head a byte at a time, or sits idle after a reply. A body from which nothing
// arrives for its idle limit is dropped with its upload file and its place; a slow body that
// keeps arriving is not timed.
TEST_F(HTTPServerTest, HeadsHaveATimeLimitAndBodiesAnIdleLimit) {
  server->setRequestHeadLimit(std::chrono::milliseconds(300));
  server->setBodyIdleLimit(std::chrono::milliseconds(300));
  RecordingObserver observer;
  writeFile(docroot_dir / "index.html", "ok");
  auto silent = connect();
  auto idle_after_reply = connect();
  ASSERT_TRUE(idle_after_reply->send(get("/")));
  EXPECT_EQ(idle_after_reply->readReply().body, "ok");
  auto dribbling = connect();
  auto uploader = connect();
  auto stalled = connect();
  const std::string body = multipartBody(
      "B", "form-data; name=\"newfile\"; filename=\"slow.bin\"", std::string(200, 's'));
  const std::string upload = multipartRequest("/files", "B", body);
  const size_t body_at = upload.find("\r\n\r\n") + 4;
  ASSERT_TRUE(uploader->send(upload.substr(0, body_at)));
  const std::string big_body = multipartBody(
      "B", "form-data; name=\"newfile\"; filename=\"stalled.bin\"", std::string(100000, 't'));
  ASSERT_TRUE(stalled->send(multipartRequest("/files", "B", big_body).substr(0, 20000)));
  ASSERT_TRUE(loop->runUntil([&] { return temporaryFiles().size() == 1; }, 10000));
  const std::string stalled_file = temporaryFiles().front();

  // One byte of each every 100 ms, for about 2 s: the head never ends, the body does.
  const std::string slow_head = "GET / HTTP/1.1\r\nX-Slow: ";
  const size_t piece = (upload.size() - body_at + 19) / 20;
  for (size_t i = 0; i < 20; ++i) {
    (void)dribbling->send(slow_head.substr(i % slow_head.size(), 1));  // fails once dropped
    ASSERT_TRUE(uploader->send(upload.substr(std::min(upload.size(), body_at + i * piece), piece)));
    loop->runFor(100);
  }
  EXPECT_EQ(uploader->readReply().status, 302);
  uploader->close();
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].bytes, std::string(200, 's'));
  EXPECT_TRUE(silent->closedWithin(10000));
  EXPECT_TRUE(idle_after_reply->closedWithin(10000));
  EXPECT_TRUE(dribbling->closedWithin(10000));
  EXPECT_TRUE(stalled->closedWithin(10000));
  const auto left = temporaryFiles();  // the stored one stays with the recording service
  EXPECT_EQ(std::count(left.begin(), left.end(), stalled_file), 0);
  EXPECT_TRUE(loop->runUntil([&] { return server->numberOfHTTPConnections() == 0; }, 10000));
  const auto ends = [&](const std::string& how) {
    return std::count(observer.events.begin(), observer.events.end(),
                      std::make_pair(std::string("UploadingEnded"), how));
  };
  EXPECT_EQ(ends("stopped"), 1);
  EXPECT_EQ(ends("stored"), 1);
}

// A socket to 127.0.0.1:port with a small receive buffer, so that a reply it does not read
// stalls at once; -1 when it fails.
int connectSmallWindow(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int bytes = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  ::close(fd);
  return -1;
}

// A download whose client takes nothing for the send limit is dropped with its place; one that
// keeps taking, however slowly, and far longer than the limit in all, is served whole.
TEST_F(HTTPServerTest, DownloadsHaveASendIdleLimit) {
  server->setSendIdleLimit(std::chrono::milliseconds(400));
  const std::string file = noise(8 << 20, 3);
  putHomeFile("big.bin", file);
  const std::string request = get("/files/big.bin");
  int stalled = connectSmallWindow(server->port());
  int slow = connectSmallWindow(server->port());
  ASSERT_GE(stalled, 0);
  ASSERT_GE(slow, 0);
  ASSERT_EQ(::send(stalled, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  ASSERT_EQ(::send(slow, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  // The slow client takes 1 MiB, then nothing for 200 ms, and so on: the whole reply takes
  // well over a second.
  std::string got;
  char piece[64 * 1024];
  const auto started = std::chrono::steady_clock::now();
  const auto complete = [&] {
    const size_t head_end = got.find("\r\n\r\n");
    return head_end != std::string::npos && got.size() - head_end - 4 >= file.size();
  };
  bool stalled_dropped_early = false;
  while (!complete() && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
    loop->runFor(200);
    if (server->numberOfHTTPConnections() == 1 && got.size() < file.size() / 2)
      stalled_dropped_early = true;
    const size_t goal = got.size() + (1 << 20);
    const auto reading_since = std::chrono::steady_clock::now();
    while (got.size() < goal && !complete() &&
           std::chrono::steady_clock::now() - reading_since < std::chrono::seconds(5)) {
      const ssize_t n = ::recv(slow, piece, sizeof piece, MSG_DONTWAIT);
      if (n > 0)
        got.append(piece, size_t(n));
      else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        loop->runOnce(5);
      else
        break;
    }
  }
  EXPECT_TRUE(stalled_dropped_early);
  const size_t head_end = got.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  EXPECT_EQ(got.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_TRUE(got.substr(head_end + 4) == file);
  EXPECT_GT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
  EXPECT_EQ(server->numberOfHTTPConnections(), 1u);  // the slow one, kept alive after its reply
  ::close(stalled);
  ::close(slow);
}

long residentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(f);
  return resident * ::sysconf(_SC_PAGESIZE);
}

// An idle connection holds a small read buffer; the large one exists only while a body streams.
// (With 256 KiB written at once per connection, 200 idle connections took over 50 MB.)
TEST_F(HTTPServerTest, IdleConnectionsHoldLittleMemory) {
  constexpr int kClients = 200;
  server->setMaxConnectionsPerAddress(kClients);  // all of them come from 127.0.0.1
  std::vector<std::unique_ptr<RawClient>> clients;
  const long before = residentBytes();
  for (int i = 0; i < kClients; ++i) clients.push_back(connect());
  ASSERT_TRUE(loop->runUntil(
      [&] { return server->numberOfHTTPConnections() == size_t(kClients); }, 10000));
  loop->runFor(100);
  const long grown = residentBytes() - before;
  EXPECT_LT(grown, 16L << 20) << "bytes per idle connection: " << grown / kClients;
  // The buffers still grow for a body: an upload on one of them is stored whole.
  const std::string body = "--B\r\nContent-Disposition: form-data; name=\"newfile\"; "
                           "filename=\"a.bin\"\r\n\r\n" + std::string(100000, 'u') +
                           "\r\n--B--\r\n";
  ASSERT_TRUE(clients[7]->send("POST /files HTTP/1.1\r\nHost: x\r\nContent-Type: "
                               "multipart/form-data; boundary=B\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body));
  EXPECT_EQ(clients[7]->readReply().status, 302);
  ASSERT_EQ(service.uploads.size(), 1u);
  EXPECT_EQ(service.uploads[0].bytes, std::string(100000, 'u'));
}

}  // namespace
}  // namespace velk::test
