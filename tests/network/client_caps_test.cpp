// One client address cannot take every connection of the transfer services: beyond a cap per
// address its further clients are refused at once, while clients from other addresses are
// served; and once the services are full, every newcomer is told so at once. The whole of
// 127.0.0.0/8 is on the loopback interface, so 127.0.0.2 is "another host".
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_server.h"
#include "network/http_fixture.h"
#include "network/http_server.h"
#include "network/http_test_client.h"
#include "network/listen_socket.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "support/descriptor_limit.h"
#include "support/paths.h"

namespace velk::test {
namespace {

constexpr const char* kFlooder = "127.0.0.1";
constexpr const char* kElsewhere = "127.0.0.2";
constexpr size_t kCap = AcceptLoop::kDefaultMaxConnectionsPerAddress;
constexpr const char* kMediaHome = "/var/mobile/Media";

using Clients = std::vector<std::unique_ptr<RawClient>>;

class ClientCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.path() + kMediaHome);
    http = std::make_unique<HTTPServer>();
    http->setFileService(&service);
    http->setDocumentRoot(docroot.path());
    http->setTemporaryDirectory(temp.path());
    std::string error;
    ASSERT_TRUE(http->start(&error)) << error;
    ftp = std::make_unique<FTPServer>(0, kMediaHome, nullptr, root.path());
    ASSERT_TRUE(ftp->start(&error)) << error;
  }
  void TearDown() override {
    ftp.reset();
    http.reset();
  }

  // Connects count idle clients from the flooding address, letting the server accept between
  // batches so that the listen backlog never fills.
  Clients flood(uint16_t port, int count) {
    Clients clients;
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<RawClient>(loop.loop(), port, kFlooder));
      if (!clients.back()->connected()) break;
      if (i % 64 == 63) loop->runFor(10);
    }
    return clients;
  }

  platform::ScopedMainLoop loop;
  TempDir root, docroot, temp;
  RecordingFileService service{temp.path()};
  std::unique_ptr<HTTPServer> http;
  std::unique_ptr<FTPServer> ftp;
};

// 1,000 idle HTTP connections and 300 idle FTP sessions from one address, held together: that
// address keeps its cap of each, its further clients are told so and closed, and a client from
// another address is served by both services within 2 s. When one of the flooder's own
// connections ends, it may connect again.
TEST_F(ClientCapsTest, OneAddressCannotLockOthersOut) {
  ScopedDescriptorLimit fds(4096);
  if (!fds.active()) GTEST_SKIP() << "needs 4096 descriptors";

  Clients web = flood(http->port(), 1000);
  ASSERT_EQ(web.size(), 1000u);
  EXPECT_EQ(web[kCap]->readReply(false, 10000).status, 503);
  ASSERT_TRUE(web.back()->closedWithin(20000));  // accepted last, refused like every other
  EXPECT_EQ(http->numberOfHTTPConnections(), kCap);

  Clients sessions = flood(ftp->port(), 300);
  ASSERT_EQ(sessions.size(), 300u);
  EXPECT_EQ(sessions[0]->readUntil("\r\n").substr(0, 4), "220 ");
  const std::string refused = sessions[kCap]->readUntil("\r\n");
  EXPECT_EQ(refused.substr(0, 4), "421 ") << refused;
  EXPECT_TRUE(sessions[kCap]->closedWithin(10000));
  ASSERT_TRUE(sessions.back()->closedWithin(20000));
  EXPECT_EQ(ftp->numberOfConnections(), kCap);
  EXPECT_EQ(http->numberOfHTTPConnections(), kCap);  // still held

  {
    RawClient browser(loop.loop(), http->port(), kElsewhere);
    ASSERT_TRUE(browser.connected());
    ASSERT_TRUE(browser.send("GET /files HTTP/1.1\r\nHost: x\r\n\r\n"));
    HTTPReply list = browser.readReply(false, 2000);
    EXPECT_TRUE(list.complete);
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, "[]");
  }
  {
    RawClient ftp_client(loop.loop(), ftp->port(), kElsewhere);
    ASSERT_TRUE(ftp_client.connected());
    EXPECT_EQ(ftp_client.readUntil("\r\n", 2000).substr(0, 4), "220 ");
    ASSERT_TRUE(ftp_client.send("NOOP\r\n"));
    EXPECT_EQ(ftp_client.readUntil("\r\n", 2000), "200 NOOP command successful.\r\n");
  }

  // A place freed by the flooder is its own again.
  web[0]->close();
  sessions[0]->close();
  ASSERT_TRUE(loop->runUntil(
      [&] {
        return http->numberOfHTTPConnections() == kCap - 1 &&
               ftp->numberOfConnections() == kCap - 1;
      },
      10000));
  RawClient again_web(loop.loop(), http->port(), kFlooder);
  ASSERT_TRUE(again_web.send("GET /files HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(again_web.readReply().status, 200);
  RawClient again_ftp(loop.loop(), ftp->port(), kFlooder);
  EXPECT_EQ(again_ftp.readUntil("\r\n").substr(0, 4), "220 ");
}

// The whole service held: 16 addresses with 16 uploads each that send their head and then
// nothing, and 16 addresses with 16 idle FTP sessions each. A client from a 17th address is told
// at once ("503", "421") and closed, for as long as they hold on, while the held connections stay.
TEST_F(ClientCapsTest, NewcomerToAFullServiceIsAnsweredAndClosed) {
  ScopedDescriptorLimit fds(4096);
  if (!fds.active()) GTEST_SKIP() << "needs 4096 descriptors";
  constexpr size_t kAddresses = AcceptLoop::kDefaultMaxConnections / kCap;
  const std::string silent_upload =
      "POST /files HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=B\r\n"
      "Content-Length: 1000000\r\n\r\n";
  auto fill = [&](uint16_t port, const std::string& first_bytes, auto live) {
    Clients clients;
    for (size_t a = 0; a < kAddresses; ++a) {
      const std::string from = "127.0.1." + std::to_string(a + 1);
      for (size_t i = 0; i < kCap; ++i) {
        clients.push_back(std::make_unique<RawClient>(loop.loop(), port, from.c_str()));
        if (!first_bytes.empty()) (void)clients.back()->send(first_bytes);
      }
      loop->runFor(5);
    }
    EXPECT_TRUE(loop->runUntil([&] { return live() == AcceptLoop::kDefaultMaxConnections; }, 20000));
    return clients;
  };
  setLogEnabled(false);
  Clients uploads = fill(http->port(), silent_upload, [&] { return http->numberOfHTTPConnections(); });
  Clients sessions = fill(ftp->port(), "", [&] { return ftp->numberOfConnections(); });
  for (int probe = 0; probe < 3; ++probe) {
    SCOPED_TRACE(probe);
    RawClient web(loop.loop(), http->port(), "127.0.2.1");
    ASSERT_TRUE(web.send("GET /files HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(web.readReply(false, 5000).status, 503);
    EXPECT_TRUE(web.closedWithin(5000));
    RawClient ftp_client(loop.loop(), ftp->port(), "127.0.2.1");
    const std::string refused = ftp_client.readUntil("\r\n", 5000);
    EXPECT_EQ(refused, "421 Too many connections; try again later.\r\n");
    EXPECT_TRUE(ftp_client.closedWithin(5000));
  }
  setLogEnabled(true);
  EXPECT_EQ(http->numberOfHTTPConnections(), AcceptLoop::kDefaultMaxConnections);
  EXPECT_EQ(ftp->numberOfConnections(), AcceptLoop::kDefaultMaxConnections);

  // One upload gives up: its place goes to the next newcomer.
  uploads[0]->close();
  ASSERT_TRUE(loop->runUntil(
      [&] { return http->numberOfHTTPConnections() == AcceptLoop::kDefaultMaxConnections - 1; },
      10000));
  RawClient browser(loop.loop(), http->port(), "127.0.2.1");
  ASSERT_TRUE(browser.send("GET /files HTTP/1.1\r\nHost: x\r\n\r\n"));
  EXPECT_EQ(browser.readReply().status, 200);
}

}  // namespace
}  // namespace velk::test
