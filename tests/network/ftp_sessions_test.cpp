// FTP sessions: an upload is kept whatever command follows the end of its data, replies come in
// the order of the commands, QUIT finishes the transfer under way first, and an idle session ends
// only to make room for a newcomer.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_fixture.h"
#include "platform/core/strformat.h"

namespace velk::test {
namespace {

bool sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += size_t(n);
  }
  return true;
}

// The client sends the next command without waiting for the upload's 226: just after closing
// the data connection, or even before. Each case runs a few times, as the two connections' events
// reach the service in either order.
TEST_F(FTPServiceTest, CommandsAfterAnUploadKeepItAndTheReplyOrder) {
  struct Case {
    std::string next;
    bool before_close;                  // the command goes out before the data connection closes
    std::vector<std::string> replies;   // the first four bytes of each reply after the 150
    bool closes;                        // the service closes the session afterwards
  };
  const Case cases[] = {
      {"QUIT", false, {"226 ", "221-"}, true},
      {"QUIT", true, {"226 ", "221-"}, true},
      {"PASV", false, {"226 ", "227 "}, false},
      {"EPSV", false, {"226 ", "229 "}, false},
      {"EPSV", true, {"226 ", "229 "}, false},
      {"STOR second.bin", false, {"226 ", "150 "}, false},
      {"NOOP", true, {"226 ", "200 "}, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    for (int repeat = 0; repeat < 4; ++repeat, ++round) {
      SCOPED_TRACE(strformat("%s%s, round %d", c.next.c_str(), c.before_close ? " (before close)" : "",
                             round));
      const std::string name = strformat("up%d.bin", round);
      const std::string data = noise(100000 + size_t(round), uint64_t(round));
      auto replies = withClient([&] {
        FtpTestClient client(server->port());
        int fd = client.openPassive();
        std::vector<std::string> out{client.command("STOR " + name)};
        sendAll(fd, data);
        if (c.before_close) client.sendRaw(c.next + "\r\n");
        ::close(fd);
        if (!c.before_close) client.sendRaw(c.next + "\r\n");
        for (size_t i = 0; i < c.replies.size(); ++i) out.push_back(client.readReply().substr(0, 4));
        if (c.closes) out.push_back(client.closedWithin(5000) ? "closed" : "open");
        return out;
      });
      std::vector<std::string> expected{"150 Opening BINARY mode data connection for '" + name + "'."};
      expected.insert(expected.end(), c.replies.begin(), c.replies.end());
      if (c.closes) expected.push_back("closed");
      EXPECT_EQ(replies, expected);
      EXPECT_TRUE(readFile(home + "/" + name) == data);
    }
  }
  EXPECT_TRUE(connectionsDrained());
  EXPECT_EQ(notify.changes, round);
}

// QUIT sent while a download streams lets it finish: all of its bytes, its 226, then 221.
TEST_F(FTPServiceTest, QuitWaitsForTheTransferUnderWay) {
  const std::string data = noise(8 << 20, 5);
  writeFile(home + "/big.bin", data);
  auto out = withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    std::vector<std::string> replies{client.command("RETR big.bin")};
    client.sendRaw("QUIT\r\n");
    replies.push_back(FtpTestClient::readAll(fd) == data ? "all bytes" : "short");
    replies.push_back(client.readReply());
    replies.push_back(client.readReply().substr(0, 4));
    replies.push_back(client.closedWithin(5000) ? "closed" : "open");
    return replies;
  });
  EXPECT_EQ(out, (std::vector<std::string>{"150 Opening BINARY mode data connection for 'big.bin'.",
                                           "all bytes", "226 Transfer complete.", "221-", "closed"}));
}

// QUIT after a transfer whose passive data connection never comes: the wait ends at the transfer
// limit with 425, then the goodbye, and the session closes.
TEST_F(FTPServiceTest, QuitDoesNotWaitForeverForADataConnection) {
  server->setTransferIdleLimit(std::chrono::milliseconds(300));
  writeFile(home + "/small.bin", "tiny");
  auto out = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::string> replies{client.command("PASV").substr(0, 4)};
    client.sendRaw("RETR small.bin\r\nQUIT\r\n");
    const std::string rest = client.restUntilClosed();
    const size_t failed = rest.find("425 ");
    const size_t goodbye = rest.find("221 ");
    replies.push_back(failed != std::string::npos && goodbye != std::string::npos && failed < goodbye ? "425 then 221"
                                                                                                      : rest);
    return replies;
  });
  EXPECT_EQ(out, (std::vector<std::string>{"227 ", "425 then 221"}));
}

// A download the client takes nothing of for the transfer limit is aborted and the session goes
// on; an upload that keeps coming, slowly and longer than the limit in all, is kept.
TEST_F(FTPServiceTest, TransferThatMovesNothingIsAbortedAfterTheLimit) {
  server->setTransferIdleLimit(std::chrono::milliseconds(300));
  {
    std::ofstream huge(home + "/huge.bin", std::ios::binary);  // sparse: more than any buffer
    huge.seekp((1LL << 30) - 1);
    huge.put('z');
  }
  auto out = withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    std::vector<std::string> replies{client.command("RETR huge.bin")};
    replies.push_back(client.readReply());  // nothing read from fd meanwhile
    ::close(fd);
    fd = client.openPassive();
    replies.push_back(client.command("STOR slow.bin"));
    for (int piece = 0; piece < 6; ++piece) {
      sendAll(fd, std::string(1000, char('a' + piece)));
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ::close(fd);
    replies.push_back(client.readReply());
    replies.push_back(client.command("NOOP"));
    return replies;
  });
  EXPECT_EQ(out, (std::vector<std::string>{"150 Opening BINARY mode data connection for 'huge.bin'.",
                                           "426 Connection closed; transfer aborted.",
                                           "150 Opening BINARY mode data connection for 'slow.bin'.",
                                           "226 Transfer complete.", "200 NOOP command successful."}));
  EXPECT_EQ(readFile(home + "/slow.bin").size(), 6000u);
}

// The same service on a virtual clock: time moves only when the test says.
class FTPIdleSessionTest : public ::testing::Test {
 protected:
  static constexpr const char* kMediaHome = "/var/mobile/Media";

  void SetUp() override {
    std::filesystem::create_directories(root.path() + kMediaHome);
    server = std::make_unique<FTPServer>(0, kMediaHome, nullptr, root.path());
    ASSERT_TRUE(server->start());
  }
  std::unique_ptr<FtpTestClient> connectClient() {
    return whilePumping(loop.loop(), [&] { return std::make_unique<FtpTestClient>(server->port()); });
  }
  template <class F>
  auto withClient(F&& fn) {
    return whilePumping(loop.loop(), std::forward<F>(fn));
  }

  platform::ScopedMainLoop loop{platform::MainLoop::Clock::Virtual};
  TempDir root;
  std::unique_ptr<FTPServer> server;
};

// With every place held, a newcomer ends the session idle longest if it has been idle over 60 s
// (told "421 Timeout."); sessions idle less keep their place and the newcomer is refused.
TEST_F(FTPIdleSessionTest, NewcomerEndsTheSessionIdleLongestOnlyPastTheLimit) {
  const std::string greeting = "220 VelkPlayer FTP service ready.";
  const std::string full = "421 Too many connections; try again later.";
  server->setMaxConnections(2);
  auto a = connectClient();
  auto b = connectClient();
  ASSERT_EQ(a->greeting(), greeting);
  ASSERT_EQ(b->greeting(), greeting);

  loop->advance(30000);
  EXPECT_EQ(withClient([&] { return b->command("NOOP"); }), "200 NOOP command successful.");
  loop->advance(30001);  // a idle 60.001 s, b 30.001 s
  auto c = connectClient();
  EXPECT_EQ(c->greeting(), greeting);
  EXPECT_EQ(withClient([&] { return a->readReply(); }), "421 Timeout.");
  EXPECT_TRUE(withClient([&] { return a->closedWithin(5000); }));

  auto d = connectClient();  // b and c are idle less than 60 s
  EXPECT_EQ(d->greeting(), full);

  loop->advance(30000);  // b idle 60.001 s, c 30 s
  auto e = connectClient();
  EXPECT_EQ(e->greeting(), greeting);
  EXPECT_EQ(withClient([&] { return b->readReply(); }), "421 Timeout.");
  EXPECT_EQ(withClient([&] { return c->command("NOOP"); }), "200 NOOP command successful.");
  EXPECT_EQ(server->numberOfConnections(), 2u);
}

}  // namespace
}  // namespace velk::test
