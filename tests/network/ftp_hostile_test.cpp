// FTP sessions of hostile clients over raw sockets: transfer commands piled up before any data
// connection, a client that sends without reading its replies, pipelined commands naming very deep
// paths, text after QUIT, line breaks inside names, and upload files a killed server left behind.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_fixture.h"
#include "platform/core/log.h"
#include "support/process_usage.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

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
  const size_t descriptors_before = size_t(openDescriptors());
  const Outcome out = withClient([&] {
    Outcome o;
    FtpTestClient client(server->port());
    client.sendRaw(repeated("LIST many\r\n", kEach) + repeated("RETR a.bin\r\n", kEach) +
                   repeated("STOR up.bin\r\n", kEach));
    for (size_t i = 0; i < 3 * kEach; ++i) o.replies.push_back(client.readReply());
    // The client's control socket and the server's end of it; nothing for the refused commands.
    o.descriptors_added = size_t(openDescriptors()) - descriptors_before;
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

// Four sessions from one address each pipeline MKDs of 2,000-level paths (4,001-byte lines). Each
// is refused before any file system work, so it costs what a plain MKD does: another client's
// greeting and NOOP come about as fast as while the same sessions pipeline MKDs of fresh short
// names, and the service's peak memory does not grow with the paths.
TEST_F(FTPServiceTest, PipelinedDeepMkdsHoldNobodyUp) {
  constexpr int kSessions = 4;
  constexpr int kLinesEach = 32;
  std::string deep = "MKD ";
  for (int level = 1; level < 1999; ++level) deep += "a/";
  deep += "z";
  ASSERT_EQ(deep.size(), 4001u);
  struct Outcome {
    int64_t slowest_other_ms = 0;  // the other client's slowest greeting and NOOP
    std::vector<std::string> first_replies;
    bool every_reply_came = true;
  };
  // Runs the sessions pipelining line_for(session, i) while another client connects and sends
  // NOOP again and again until they have all their replies.
  auto run = [&](const std::function<std::string(int, int)>& line_for) {
    return withClient([&] {
      Outcome o;
      std::vector<std::thread> sessions;
      std::vector<std::string> first(kSessions);
      std::vector<int> answered(kSessions, 0);
      std::atomic<int> done{0};
      for (int k = 0; k < kSessions; ++k)
        sessions.emplace_back([&, k] {
          FtpTestClient client(server->port());
          std::string lines;
          for (int i = 0; i < kLinesEach; ++i) lines += line_for(k, i) + "\r\n";
          client.sendRaw(lines);
          for (int i = 0; i < kLinesEach; ++i) {
            const std::string reply = client.readReply();
            if (reply.empty()) break;
            if (i == 0) first[size_t(k)] = reply;
            ++answered[size_t(k)];
          }
          ++done;
        });
      do {
        const auto started = std::chrono::steady_clock::now();
        FtpTestClient other(server->port());
        const std::string reply = other.command("NOOP");
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(reply, "200 NOOP command successful.");
        o.slowest_other_ms = std::max<int64_t>(
            o.slowest_other_ms, std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
      } while (done < kSessions);
      for (auto& t : sessions) t.join();
      o.first_replies = first;
      for (int n : answered) o.every_reply_came = o.every_reply_came && n == kLinesEach;
      return o;
    });
  };

  const Outcome plain = run([](int k, int i) { return "MKD s" + std::to_string(k) + "/" + std::to_string(i); });
  const bool peak_known = resetPeakResident();
  const int64_t peak_before = peakResidentBytes();
  const Outcome deep_run = run([&](int, int) { return deep; });
  const int64_t peak_growth = peakResidentBytes() - peak_before;

  EXPECT_TRUE(plain.every_reply_came);
  EXPECT_TRUE(deep_run.every_reply_came);
  for (const std::string& reply : plain.first_replies) EXPECT_EQ(reply, "250 MKD command successful.");
  for (const std::string& reply : deep_run.first_replies)
    EXPECT_EQ(reply, "550 " + deep.substr(4) + ": File name too long.");
  EXPECT_FALSE(fs::exists(home + "/a"));
  // Unpatched, each deep MKD held the loop 0.1 to 0.3 s: the other client waited seconds.
  EXPECT_LT(deep_run.slowest_other_ms, 3 * plain.slowest_other_ms + 1000)
      << "plain MKDs: " << plain.slowest_other_ms << " ms";
  // Unpatched, one deep MKD took some 70 MB at its peak. (The address sanitizer's allocator keeps
  // freed memory in quarantine, so the peak says nothing there.)
#ifndef VELK_TEST_ASAN
  if (peak_known && peak_before > 0) {
    EXPECT_LT(peak_growth, int64_t(32) << 20);
  }
#else
  (void)peak_known;
  (void)peak_growth;
#endif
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
      {"MKD a\rb", "553 a?b: a name must not hold line breaks, tabs or other control characters."},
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
  EXPECT_FALSE(fs::exists(home + "/a\rb"));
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
