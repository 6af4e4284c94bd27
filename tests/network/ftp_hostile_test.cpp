// FTP sessions of hostile clients over raw sockets: transfer commands piled up before any data
// connection, a client that sends without reading its replies, text after QUIT, line breaks inside
// names, and upload files a killed server left behind.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_fixture.h"
#include "platform/core/log.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

size_t openDescriptors() {
  size_t count = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    ++count;
  return count;
}

size_t hiddenUploadFiles(const std::string& folder) {
  size_t count = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(".velk-upload-", 0) == 0) ++count;
  return count;
}

std::string repeated(const std::string& line, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += line;
  return text;
}

// LIST, RETR and STOR piled up before any data connection: the first waits for one, every later
// one is refused while it waits, so the session holds one listing and no file; the waiting
// listing still arrives once the client connects, and transfers work on afterwards.
TEST_F(FTPServiceTest, TransfersBeforeADataConnectionWaitOneAtATime) {
  fs::create_directories(home + "/many");
  for (int i = 0; i < 300; ++i) writeFile(home + "/many/f" + std::to_string(i), "x");
  const std::string payload = noise(20000, 9);
  writeFile(home + "/a.bin", payload);
  constexpr size_t kEach = 300;
  struct Outcome {
    std::vector<std::string> replies;
    size_t descriptors_added = 0;
    size_t upload_files = 0;
    std::string listing, after_listing, download;
    std::vector<std::string> download_replies;
  };
  const size_t descriptors_before = openDescriptors();
  const Outcome out = withClient([&] {
    Outcome o;
    FtpTestClient client(server->port());
    client.sendRaw(repeated("LIST many\r\n", kEach) + repeated("RETR a.bin\r\n", kEach) +
                   repeated("STOR up.bin\r\n", kEach));
    for (size_t i = 0; i < 3 * kEach; ++i) o.replies.push_back(client.readReply());
    // The client's control socket and the server's end of it; nothing for the refused commands.
    o.descriptors_added = openDescriptors() - descriptors_before;
    o.upload_files = hiddenUploadFiles(home);
    o.listing = FtpTestClient::readAll(client.openPassive());
    o.after_listing = client.readReply();
    int fd = client.openPassive();
    o.download_replies.push_back(client.command("RETR a.bin"));
    o.download = FtpTestClient::readAll(fd);
    o.download_replies.push_back(client.readReply());
    return o;
  });
  ASSERT_EQ(out.replies.size(), 3 * kEach);
  EXPECT_EQ(out.replies[0], "150 Opening ASCII mode data connection for '/bin/ls'.");
  for (size_t i = 1; i < out.replies.size(); ++i)
    ASSERT_EQ(out.replies[i], "450 A transfer is already waiting for its data connection.")
        << "reply " << i;
  EXPECT_LE(out.descriptors_added, 4u);
  EXPECT_EQ(out.upload_files, 0u);
  EXPECT_EQ(out.listing.substr(0, 11), "total 300\r\n");
  EXPECT_EQ(out.after_listing, "226 Transfer complete.");
  EXPECT_EQ(out.download_replies,
            (std::vector<std::string>{"150 Opening BINARY mode data connection for 'a.bin'.",
                                      "226 Transfer complete."}));
  EXPECT_TRUE(out.download == payload);
  EXPECT_FALSE(fs::exists(home + "/up.bin"));
}

// A client that sends NOOP after NOOP and never reads: once its unread replies pass a small
// backlog the service stops reading it (its sends stall well before the limit), serves others
// meanwhile, and answers every command in order once the client reads.
TEST_F(FTPServiceTest, AClientThatNeverReadsIsNoLongerRead) {
  // Beyond what the socket buffers of both sides can hold (the tcp_rmem and tcp_wmem maxima,
  // 32 and 4 MiB on Debian); about 4 MiB go in before the sends stall.
  constexpr size_t kLimitBytes = 64u << 20;
  const std::string kLine = "NOOP\r\n";
  const std::string kReply = "200 NOOP command successful.\r\n";
  struct Outcome {
    size_t sent = 0;
    std::string other_reply;
    size_t replies_read = 0;
    bool replies_exact = true;
    std::string last_reply;
  };
  const Outcome out = withClient([&] {
    Outcome o;
    FtpTestClient client(server->port());
    const int fd = client.controlSocket();
    const std::string chunk = repeated(kLine, 10000);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (o.sent < kLimitBytes) {
      const size_t at = o.sent % chunk.size();
      const ssize_t n = ::send(fd, chunk.data() + at, chunk.size() - at, MSG_NOSIGNAL);
      if (n > 0) {
        o.sent += size_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
      // No room for 3 s: the service has stopped reading.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 3000) == 0) break;
    }
    o.other_reply = FtpTestClient(server->port()).command("NOOP");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Every whole line sent is answered, in order; then the partial last line is completed.
    const size_t whole_lines = o.sent / kLine.size();
    const std::string tail = kLine.substr(o.sent % kLine.size());
    std::string buffer(1 << 16, '\0');
    std::string carry;
    while (o.replies_read < whole_lines) {
      const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      carry.append(buffer.data(), size_t(n));
      size_t used = 0;
      while (carry.size() - used >= kReply.size() && o.replies_read < whole_lines) {
        if (carry.compare(used, kReply.size(), kReply) != 0) o.replies_exact = false;
        used += kReply.size();
        ++o.replies_read;
      }
      carry.erase(0, used);
    }
    if (tail.size() != kLine.size()) client.sendRaw(tail);
    o.last_reply = tail.size() != kLine.size() ? client.readReply() : "200 NOOP command successful.";
    return o;
  });
  EXPECT_LT(out.sent, kLimitBytes);
  EXPECT_EQ(out.other_reply, "200 NOOP command successful.");
  EXPECT_EQ(out.replies_read, out.sent / kLine.size());
  EXPECT_TRUE(out.replies_exact);
  EXPECT_EQ(out.last_reply, "200 NOOP command successful.");
}

// Nothing follows the goodbye of QUIT, not even the refusal of an over-long line sent after it.
TEST_F(FTPServiceTest, NothingFollowsQuit) {
  auto [reply, rest] = withClient([&] {
    FtpTestClient client(server->port());
    client.sendRaw("QUIT\r\n" + std::string(5000, 'x'));
    std::string r = client.readReply();
    return std::make_pair(r, client.restUntilClosed());
  });
  EXPECT_EQ(reply,
            "221- Data traffic for this session was 0 bytes in 0 files\n"
            "221 Thank you for using the FTP service on localhost.");
  EXPECT_EQ(rest, "");
  EXPECT_TRUE(connectionsDrained());
}

// A CR or LF inside a name never reaches a reply line as such: every reply stays one line.
TEST_F(FTPServiceTest, LineBreaksInNamesStayInsideTheirReply) {
  fs::create_directories(home + "/line\nbreak");
  fs::create_directory_symlink(home + "/line\nbreak", home + "/lb");
  const std::vector<std::pair<std::string, std::string>> table = {
      {"MKD a\rb", "250 MKD command successful."},
      {"MKD a\rb", "550 Error a?b exists"},
      {"RETR x\ry", "550 x?y No such file or directory."},
      {"SIZE x\r\ry", "550 x??y No such file or directory."},
      {"USER m\rallory", "331 Password required for m?allory"},
      {"XY\rZ", "500 'XY?Z': command not understood."},
      {"CWD lb", "250 CWD command successful."},
      {"PWD", "257 \"/var/mobile/Media/line?break\" is the current directory."},
  };
  auto replies = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::string> out;
    for (const auto& [line, expected] : table) out.push_back(client.command(line));
    out.push_back(client.command("NOOP"));  // still in step
    return out;
  });
  ASSERT_EQ(replies.size(), table.size() + 1);
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(replies[i], table[i].second) << "after " << table[i].first;
  EXPECT_EQ(replies.back(), "200 NOOP command successful.");
  EXPECT_TRUE(fs::is_directory(home + "/a\rb"));
}

// Upload files a killed server left behind go when the service starts; one still being written
// (locked by its writer) and other hidden files stay.
TEST_F(FTPServiceTest, LeftOverUploadFilesGoAtStart) {
  server->stop();
  const std::string stale = home + "/.velk-upload-0F8A3C2E-1B2D-4E5F-8A9B-0C1D2E3F4A5B";
  const std::string nested = root.path() + "/elsewhere/deep/.velk-upload-AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
  const std::string live = home + "/.velk-upload-11111111-2222-3333-4444-555555555555";
  const std::string other = home + "/.velk-upload-notes.txt";
  fs::create_directories(root.path() + "/elsewhere/deep");
  for (const std::string& path : {stale, nested, live, other}) writeFile(path, "partial");
  const int writer = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);
  ASSERT_TRUE(server->start());
  EXPECT_TRUE(loop->runUntil([&] { return !fs::exists(stale) && !fs::exists(nested); }, 20000));
  server->stop();  // waits for the sweep
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
  ::close(writer);
}

}  // namespace
}  // namespace velk::test
