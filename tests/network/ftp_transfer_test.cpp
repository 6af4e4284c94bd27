// FTP data connections: every data mode carrying uploads, downloads and listings; a listing
// asked for before any data connection; the listing lines; sessions at once; uploads that end
// early; active connections that fail.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_fixture.h"
#include "platform/core/log.h"
#include "platform/core/strformat.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

// A data connection of that mode ("PASV", "EPSV", "PORT", "EPRT", "LPRT") for the command, which
// must be answered 150: the connected socket, or -1.
int dataFor(FtpTestClient& client, const std::string& mode, const std::string& command,
            std::string* first_reply) {
  // In passive mode the data socket is connected before the command is sent. If PASV or EPSV
  // failed, fd is -1: readAll then returns nothing and writeAll returns false.
  if (mode == "PASV" || mode == "EPSV") {
    int fd = client.openPassive(mode == "EPSV");
    *first_reply = client.command(command);
    return fd;
  }
  // In active mode the port is announced first, and the command makes the server connect back. If
  // announcing fails, first_reply is left untouched and -1 is returned.
  int listener = client.listenActive(mode);
  if (listener < 0) return -1;
  *first_reply = client.command(command);
  // acceptData waits up to 20 seconds for the server's connection and closes the listener in every
  // case.
  return FtpTestClient::acceptData(listener);
}

// The fields of a listing line "drwxr-xr-x     3   owner   group   4096 Mar 05 14:07 name";
// nothing when the line has another form.
struct ListingLine {
  // mode is the ten-character type and permission field, count is the link count and size is the
  // byte count, all kept as text.
  std::string mode, count, size, name;
};
// First checks the type character and the nine permission characters position by position, where
// "rwx"[i % 3] expects r, w, x in each triple or a '-'. Then it reads eight blank-separated fields
// with a stream.
std::optional<ListingLine> parseListingLine(const std::string& line) {
  if (line.size() < 11 || (line[0] != 'd' && line[0] != '-')) return std::nullopt;
  for (int i = 0; i < 9; ++i)
    if (line[size_t(1 + i)] != "rwx"[i % 3] && line[size_t(1 + i)] != '-') return std::nullopt;
  std::istringstream in(line);
  ListingLine out;
  std::string owner, group, month, day, time;
  if (!(in >> out.mode >> out.count >> owner >> group >> out.size >> month >> day >> time))
    return std::nullopt;
  auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  // The count and size must be all digits, the month three characters, the day two digits, and the
  // time five characters with ':' at index 2. For example, "Mar 05 14:07" passes.
  if (!digits(out.count) || !digits(out.size) || month.size() != 3 || day.size() != 2 ||
      !digits(day) || time.size() != 5 || time[2] != ':')
    return std::nullopt;
  // The name is everything after the single blank that follows the time.
  const size_t at = size_t(in.tellg()) + 1;
  // tellg is the offset just past the time, so the name may itself hold blanks, as "a b.mp4" does.
  // The character at at - 1 must be the single blank before it.
  if (at >= line.size() + 1 || line[at - 1] != ' ') return std::nullopt;
  out.name = line.substr(at);
  return out;
}

// Filled on the client thread and compared only after withClient returns.
struct ModeResult {
  std::vector<std::string> replies;
  std::string downloaded;
  std::string listing;
};

// On one session, each of the five modes runs STOR, RETR and LIST in that order, each over a fresh
// data connection of that mode.
TEST_F(FTPServiceTest, EveryDataModeCarriesUploadsDownloadsAndListings) {
  for (const std::string mode : {"PASV", "EPSV", "PORT", "EPRT", "LPRT"}) {
    SCOPED_TRACE(mode);
    // 700 * 1024 + 17 = 716817 bytes. The seed depends on the mode, for example 4 * 7 + 'P' = 108
    // for PASV.
    const std::string bytes = noise(700 * 1024 + 17, mode.size() * 7 + mode[0]);
    const std::string name = mode + ".bin";
    ModeResult r = withClient([&] {
      ModeResult out;
      FtpTestClient client(server->port());
      std::string first;
      int fd = dataFor(client, mode, "STOR " + name, &first);
      out.replies.push_back(first);
      FtpTestClient::writeAll(fd, bytes);
      out.replies.push_back(client.readReply());
      fd = dataFor(client, mode, "RETR " + name, &first);
      out.replies.push_back(first);
      out.downloaded = FtpTestClient::readAll(fd);
      out.replies.push_back(client.readReply());
      fd = dataFor(client, mode, "LIST", &first);
      out.replies.push_back(first);
      out.listing = FtpTestClient::readAll(fd);
      out.replies.push_back(client.readReply());
      return out;
    });
    // LIST's 150 reply names '/bin/ls' in ASCII mode, while file transfers say BINARY.
    EXPECT_EQ(r.replies, (std::vector<std::string>{
                             "150 Opening BINARY mode data connection for '" + name + "'.",
                             "226 Transfer complete.",
                             "150 Opening BINARY mode data connection for '" + name + "'.",
                             "226 Transfer complete.",
                             "150 Opening ASCII mode data connection for '/bin/ls'.",
                             "226 Transfer complete."}));
    EXPECT_TRUE(r.downloaded == bytes) << r.downloaded.size() << " bytes came back";
    EXPECT_TRUE(readFile(home + "/" + name) == bytes);
    // The listing shows the size right-aligned in ten columns with a blank on each side, here "
    // 716817 ".
    EXPECT_NE(r.listing.find(strformat(" %10zu ", bytes.size())), std::string::npos) << r.listing;
  }
  // No hidden upload file stays behind.
  EXPECT_EQ(entries(home), (std::vector<std::string>{"EPRT.bin", "EPSV.bin", "LPRT.bin",
                                                     "PASV.bin", "PORT.bin"}));
  // One change is expected per completed upload: five modes, five uploads.
  EXPECT_EQ(notify.changes, 5);
}

// LIST comes before any data connection exists. Its 150 reply arrives at once, and the listing
// goes over the passive connection opened afterwards, followed by the 226.
TEST_F(FTPServiceTest, ListBeforePasvArrivesOnTheLaterConnection) {
  writeFile(home + "/a.mp4", "abc");
  auto [replies, listing] = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::string> out;
    out.push_back(client.command("LIST"));
    int fd = client.openPassive();
    std::string text = FtpTestClient::readAll(fd);
    out.push_back(client.readReply());
    return std::make_pair(out, text);
  });
  EXPECT_EQ(replies, (std::vector<std::string>{
                         "150 Opening ASCII mode data connection for '/bin/ls'.",
                         "226 Transfer complete."}));
  // The "total" line ends in CRLF, while each entry line ends in a bare LF, as " a.mp4\n" shows.
  EXPECT_EQ(listing.substr(0, 9), "total 1\r\n");
  EXPECT_NE(listing.find(" a.mp4\n"), std::string::npos) << listing;
}

TEST_F(FTPServiceTest, ListingLinesHaveTheLsForm) {
  writeFile(home + "/movie.mp4", std::string(1234, 'm'));
  writeFile(home + "/.hidden", "h");
  fs::create_directories(home + "/Folder/inner");
  writeFile(home + "/Folder/.dot", "d");
  fs::create_directories(home + "/OnlyHidden");
  writeFile(home + "/OnlyHidden/.x", "x");
  // The mode is set to 0644, so the line must begin "-rw-r--r--".
  fs::permissions(home + "/movie.mp4", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  // A name in decomposed form is listed composed.
  writeFile(home + "/Cafe\xcc\x81.txt", "c");
  auto listings = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::string> out;
    // The "-la" option is dropped, so dot-files stay out even here. A folder holding only a
    // dot-file lists as "total 0" with no lines. Folder's listing counts only "inner".
    for (const char* command : {"LIST -la", "NLST OnlyHidden", "LIST Folder"}) {
      int fd = client.openPassive();
      client.command(command);
      out.push_back(FtpTestClient::readAll(fd));
      client.readReply();
    }
    return out;
  });
  const std::string& top = listings[0];
  // Four visible entries: the composed text file, Folder, OnlyHidden and movie.mp4. .hidden is not
  // counted.
  ASSERT_EQ(top.substr(0, 9), "total 4\r\n") << top;
  std::vector<std::string> names;
  size_t at = 9;
  // Each line runs up to its LF, so parseListingLine sees it without line ends. This is why a name
  // is compared with no trailing characters.
  while (at < top.size()) {
    size_t end = top.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    const std::string line = top.substr(at, end - at);
    auto fields = parseListingLine(line);
    ASSERT_TRUE(fields) << line;
    names.push_back(fields->name);
    if (fields->name == "Folder") {
      EXPECT_EQ(fields->mode[0], 'd');
      EXPECT_EQ(fields->count, "2");  // "inner" and ".dot"
    }
    if (fields->name == "movie.mp4") {
      EXPECT_EQ(line.substr(0, 16), "-rw-r--r--     1");
      EXPECT_EQ(fields->size, "1234");
    }
    at = end + 1;
  }
  // Names come in byte order, so upper-case initials sort before "movie.mp4".
  EXPECT_EQ(names, (std::vector<std::string>{"Caf\xc3\xa9.txt", "Folder", "OnlyHidden", "movie.mp4"}));
  EXPECT_EQ(listings[1], "total 0\r\n");
  EXPECT_EQ(listings[2].substr(0, 9), "total 1\r\n");
}

// A link that leads out of the device root is left out, so nothing of what lies outside shows;
// one that leads inside is listed as what it leads to, or as itself when that is missing.
TEST_F(FTPServiceTest, ListingLeavesOutLinksLeadingOut) {
  // outside is a separate temporary directory, so out-file and out-dir lead out of the home.
  // dangling leads to a missing name inside it, and in-dir to a directory inside it.
  TempDir outside;
  writeFile(outside / "secret.bin", std::string(12345, 's'));
  fs::create_directories(outside / "dir/a");
  fs::create_directories(home + "/Folder/inner");
  const std::string secret_target = outside / "secret.bin";
  fs::create_symlink(secret_target, home + "/out-file");
  fs::create_directory_symlink(outside / "dir", home + "/out-dir");
  fs::create_symlink(home + "/nowhere", home + "/dangling");
  fs::create_directory_symlink(home + "/Folder", home + "/in-dir");
  const std::string listing = withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    client.command("LIST");
    std::string text = FtpTestClient::readAll(fd);
    client.readReply();
    return text;
  });
  std::map<std::string, ListingLine> lines;
  // Skips the "total" line by starting just after its CRLF; getline then splits the rest at each
  // LF.
  std::istringstream in(listing.substr(listing.find("\r\n") + 2));
  for (std::string line; std::getline(in, line);) {
    auto fields = parseListingLine(line);
    ASSERT_TRUE(fields) << line;
    lines[fields->name] = *fields;
  }
  // Only three entries remain: dangling, in-dir and Folder itself.
  ASSERT_EQ(lines.size(), 3u) << listing;
  EXPECT_EQ(lines.count("out-file"), 0u);
  EXPECT_EQ(lines.count("out-dir"), 0u);
  // A link whose target is missing is listed as itself, with every permission set.
  EXPECT_EQ(lines["dangling"].mode, "-rwxrwxrwx");
  EXPECT_EQ(lines["in-dir"].mode[0], 'd');
  // in-dir is listed as the directory it leads to, so its count is Folder's single entry, "inner".
  EXPECT_EQ(lines["in-dir"].count, "1");  // "inner"
}

TEST_F(FTPServiceTest, TwoClientsInterleave) {
  writeFile(home + "/shared.bin", noise(300000, 3));
  const std::string upload = noise(200000, 4);
  auto results = withClient([&] {
    FtpTestClient a(server->port());
    FtpTestClient b(server->port());
    std::vector<std::string> out;
    // A opens an upload and holds it while B lists and downloads.
    int up = a.openPassive(true);
    out.push_back(a.command("STOR fromA.bin"));
    int list = b.openPassive();
    b.command("LIST");
    out.push_back(FtpTestClient::readAll(list).find("shared.bin") != std::string::npos ? "listed" : "missing");
    out.push_back(b.readReply());
    int down = b.openPassive();
    b.command("RETR shared.bin");
    out.push_back(FtpTestClient::readAll(down) == readFile(home + "/shared.bin") ? "same" : "differs");
    out.push_back(b.readReply());
    // The upload bytes go out only after both of B's transfers, so A's STOR stays open through
    // them.
    FtpTestClient::writeAll(up, upload);
    out.push_back(a.readReply());
    return out;
  });
  EXPECT_EQ(results, (std::vector<std::string>{
                         "150 Opening BINARY mode data connection for 'fromA.bin'.", "listed",
                         "226 Transfer complete.", "same", "226 Transfer complete.",
                         "226 Transfer complete."}));
  EXPECT_TRUE(readFile(home + "/fromA.bin") == upload);
}

// writeAll's close ends the upload. The 3-byte content must fully replace the 9-byte old file,
// leaving no old tail.
TEST_F(FTPServiceTest, StorReplacesAnExistingFileOnlyWhenComplete) {
  writeFile(home + "/a.mp4", "old bytes");
  auto replies = withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    std::vector<std::string> out{client.command("STOR a.mp4")};
    FtpTestClient::writeAll(fd, "new");
    out.push_back(client.readReply());
    return out;
  });
  EXPECT_EQ(replies.back(), "226 Transfer complete.");
  EXPECT_EQ(readFile(home + "/a.mp4"), "new");
}

// A client that dies during an upload leaves neither its name nor a partial file behind, and an
// older file of that name keeps its bytes.
TEST_F(FTPServiceTest, InterruptedUploadLeavesNothing) {
  setLogEnabled(false);
  writeFile(home + "/kept.bin", "original");
  // fresh.bin has no earlier file, while kept.bin has one whose bytes must survive the aborted
  // upload.
  for (const std::string name : {"fresh.bin", "kept.bin"}) {
    SCOPED_TRACE(name);
    withClient([&] {
      FtpTestClient client(server->port());
      int fd = client.openPassive();
      client.command("STOR " + name);
      const std::string part = noise(1000, 9);
      ::send(fd, part.data(), part.size(), MSG_NOSIGNAL);
      // The process ends: its data connection and then, a moment later, its control connection
      // close (the data connection first, as after a finished upload).
      ::close(fd);
      // The short pause keeps the data close ahead of the control close, in the order the comment
      // above describes.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      client.close();
      return 0;
    });
    // Each round must leave no connection behind. The loop then runs for 200 before the next
    // round.
    EXPECT_TRUE(connectionsDrained());
    loop->runFor(200);
  }
  // The same upload with the client still there completes.
  withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    client.command("STOR whole.bin");
    FtpTestClient::writeAll(fd, "whole");
    return client.readReply();
  });
  setLogEnabled(true);
  // Only kept.bin and whole.bin remain: no fresh.bin and no hidden upload file.
  EXPECT_EQ(entries(home), (std::vector<std::string>{"kept.bin", "whole.bin"}));
  EXPECT_TRUE(readFile(home + "/kept.bin") == "original");
  // Only the completed whole.bin counts as a change; the aborted uploads count for nothing.
  EXPECT_EQ(notify.changes, 1);
}

TEST_F(FTPServiceTest, ResetDataConnectionAbortsTheUpload) {
  setLogEnabled(false);
  auto reply = withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    client.command("STOR reset.bin");
    ::send(fd, "partial", 7, MSG_NOSIGNAL);
    // SO_LINGER on with a zero time makes close send a TCP reset instead of a normal close.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    return client.readReply();
  });
  setLogEnabled(true);
  // Reset while being read, or before the service could take it.
  EXPECT_TRUE(reply == "426 Connection closed; transfer aborted." ||
              reply == "425 Can't open data connection.")
      << reply;
  EXPECT_TRUE(entries(home).empty());
}

TEST_F(FTPServiceTest, FailedActiveConnectionAnswers425) {
  setLogEnabled(false);
  writeFile(home + "/a.bin", "abc");
  auto replies = withClient([&] {
    FtpTestClient client(server->port());
    // A port bound but not listening: connections to it are refused.
    int bound = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(bound, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(bound, reinterpret_cast<sockaddr*>(&addr), &len);
    const unsigned port = ntohs(addr.sin_port);
    // PORT is accepted, because the server connects only when a transfer starts, so the refused
    // connection shows up at RETR.
    EXPECT_EQ(client.command(strformat("PORT 127,0,0,1,%u,%u", port >> 8, port & 255)),
              "200 PORT command successful.");
    std::vector<std::string> out{client.command("RETR a.bin")};
    // If the server first answers 150 and then fails to connect, the 425 comes as a second reply,
    // and that one replaces the 150.
    if (out.back().rfind("150", 0) == 0) out.back() = client.readReply();
    out.push_back(client.command("NOOP"));
    ::close(bound);
    return out;
  });
  setLogEnabled(true);
  // The 200 for NOOP shows the session goes on after the failed data connection.
  EXPECT_EQ(replies, (std::vector<std::string>{"425 Can't open data connection.",
                                               "200 NOOP command successful."}));
}

// Downloads are streamed: a 6 GiB (sparse) file starts arriving at once, and a client that stops
// reading ends the transfer without harm to the service.
TEST_F(FTPServiceTest, HugeDownloadIsStreamed) {
  setLogEnabled(false);
  {
    std::ofstream huge(home + "/huge.bin", std::ios::binary);
    // Seeking to 6 GiB minus one and writing one byte makes a 6 GiB file that is a hole except for
    // its last byte, so its first MiB reads as zeros.
    huge.seekp((6LL << 30) - 1);
    huge.put('z');
  }
  auto replies = withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    std::vector<std::string> out{client.command("RETR huge.bin")};
    // Filled with byte 1, so any zeros found must have come from the socket.
    std::string first(1 << 20, '\1');
    size_t got = 0;
    while (got < first.size()) {
      ssize_t n = ::recv(fd, first.data() + got, first.size() - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    // Passes only if a full MiB arrived and all of it is zero.
    out.push_back(got == first.size() && first == std::string(1 << 20, '\0') ? "first MiB" : "short");
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
    // After the reset the service answers 426, and NOOP then shows the session is still usable.
    out.push_back(client.readReply());
    out.push_back(client.command("NOOP"));
    return out;
  });
  setLogEnabled(true);
  EXPECT_EQ(replies, (std::vector<std::string>{
                         "150 Opening BINARY mode data connection for 'huge.bin'.", "first MiB",
                         "426 Connection closed; transfer aborted.", "200 NOOP command successful."}));
}

// A socket connected to [::1]:port, or -1.
int connectIPv6Loopback(uint16_t port) {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_addr = in6addr_loopback;
  addr.sin6_port = htons(port);
  // A 20-second receive timeout, like the client's; no send timeout is set.
  timeval tv{20, 0};
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Over IPv6 the passive address cannot be written as PASV wants it; EPSV and EPRT carry the data.
TEST_F(FTPServiceTest, IPv6ClientsUseTheExtendedModes) {
  // A first connection checks that the server answers on the IPv6 loopback; otherwise the test is
  // skipped.
  int probe = connectIPv6Loopback(server->port());
  if (probe < 0) GTEST_SKIP() << "no IPv6 loopback";
  ::close(probe);
  writeFile(home + "/six.bin", "over six");
  auto replies = withClient([&] {
    std::vector<std::string> out;
    int control = connectIPv6Loopback(server->port());
    std::string pending;
    // A line reader over its own buffer, like FtpTestClient::readLine. It returns "" when the
    // connection ends before a full line.
    auto line = [&]() {
      std::string text;
      while (pending.find("\r\n") == std::string::npos) {
        char buffer[512];
        ssize_t n = ::recv(control, buffer, sizeof buffer, 0);
        if (n <= 0) return text;
        pending.append(buffer, size_t(n));
      }
      size_t end = pending.find("\r\n");
      text = pending.substr(0, end);
      pending.erase(0, end + 2);
      return text;
    };
    // Reads only one line per command, which is enough because every reply expected here is a
    // single line.
    auto command = [&](const std::string& c) {
      ::send(control, (c + "\r\n").data(), c.size() + 2, MSG_NOSIGNAL);
      return line();
    };
    line();  // greeting
    out.push_back(command("PASV"));
    const std::string epsv = command("EPSV");
    unsigned port = 0;
    // port stays 0 if the reply does not match the pattern, and the connection then fails.
    std::sscanf(epsv.c_str(), "229 Entering Extended Passive Mode (|||%u|)", &port);
    int data = connectIPv6Loopback(uint16_t(port));
    out.push_back(command("RETR six.bin"));
    out.push_back(FtpTestClient::readAll(data));
    out.push_back(line());
    // Active: the client's own IPv6 address.
    int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof addr;
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    // EPRT protocol 2 names an IPv6 address, here ::1 with the port the kernel chose at bind.
    out.push_back(command(strformat("EPRT |2|::1|%u|", unsigned(ntohs(addr.sin6_port)))));
    out.push_back(command("RETR six.bin"));
    out.push_back(FtpTestClient::readAll(FtpTestClient::acceptData(listener)));
    out.push_back(line());
    ::close(control);
    return out;
  });
  EXPECT_EQ(replies, (std::vector<std::string>{
                         "425 Can't open passive connection.",
                         "150 Opening BINARY mode data connection for 'six.bin'.", "over six",
                         "226 Transfer complete.", "200 EPRT command successful.",
                         "150 Opening BINARY mode data connection for 'six.bin'.", "over six",
                         "226 Transfer complete."}));
}

TEST_F(FTPServiceTest, PassivePortInUseIsSkipped) {
  // The test draws with the same seed, engine and range, expecting to match the service's first
  // passive port.
  server->seedPassivePorts(1234);
  std::mt19937 same(1234);
  const int taken = std::uniform_int_distribution<int>(1024, 65535)(same);
  // Hold the port the first draw gives (if someone else holds it, it is in use all the same).
  int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The bind may fail if another process holds the port, but the port is then in use all the same.
  addr.sin_port = htons(uint16_t(taken));
  ::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(holder, 1);
  writeFile(home + "/a.bin", "abc");
  auto [reply, bytes] = withClient([&] {
    FtpTestClient client(server->port());
    std::string pasv = client.command("EPSV");
    unsigned port = 0;
    std::sscanf(pasv.c_str(), "229 Entering Extended Passive Mode (|||%u|)", &port);
    int fd = connectLoopback(uint16_t(port));
    client.command("RETR a.bin");
    std::string got = FtpTestClient::readAll(fd);
    client.readReply();
    return std::make_pair(pasv, got);
  });
  ::close(holder);
  // The EPSV reply must name some other port, and the download through it must still arrive in
  // full.
  EXPECT_NE(reply, strformat("229 Entering Extended Passive Mode (|||%d|)", taken));
  EXPECT_EQ(bytes, "abc") << reply;
}

// Fifty sessions at once, each uploading and downloading its own 5 MB file.
TEST_F(FTPServiceTest, FiftySessionsAtOnceAreByteExact) {
  // 50 sessions of 5,000,000 bytes each.
  constexpr int kSessions = 50;
  constexpr size_t kBytes = 5 * 1000 * 1000;
  server->setMaxConnectionsPerAddress(kSessions);  // all of them come from 127.0.0.1
  std::vector<std::string> files;
  for (int i = 0; i < kSessions; ++i) files.push_back(noise(kBytes, uint64_t(i) + 100));
  auto failures = withClient([&] {
    std::vector<std::future<std::string>> sessions;
    for (int i = 0; i < kSessions; ++i)
      sessions.push_back(std::async(std::launch::async, [&, i]() -> std::string {
        FtpTestClient client(server->port());
        const std::string name = strformat("s%02d.bin", i);
        // Odd sessions upload over EPSV and download over PASV, and even sessions do the reverse,
        // so each mode carries both directions.
        int fd = client.openPassive(i % 2 == 1);
        if (client.command("STOR " + name).rfind("150", 0) != 0) return name + ": STOR refused";
        if (!FtpTestClient::writeAll(fd, files[size_t(i)])) return name + ": upload cut";
        if (client.readReply() != "226 Transfer complete.") return name + ": upload not complete";
        fd = client.openPassive(i % 2 == 0);
        if (client.command("RETR " + name).rfind("150", 0) != 0) return name + ": RETR refused";
        if (FtpTestClient::readAll(fd) != files[size_t(i)]) return name + ": download differs";
        if (client.readReply() != "226 Transfer complete.") return name + ": download not complete";
        return {};
      }));
    std::vector<std::string> out;
    // get() waits for each session in turn and collects every non-empty failure.
    for (auto& s : sessions)
      if (std::string failure = s.get(); !failure.empty()) out.push_back(failure);
    return out;
  });
  EXPECT_TRUE(failures.empty()) << failures.front();
  for (int i = 0; i < kSessions; ++i)
    EXPECT_TRUE(readFile(home + strformat("/s%02d.bin", i)) == files[size_t(i)]) << i;
}

}  // namespace
}  // namespace velk::test
