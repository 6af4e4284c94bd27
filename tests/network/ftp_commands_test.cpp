// The FTP control connection over a raw socket: every command's exact reply, the command-line
// rules, paths that would leave the device root, and the names that are never removed.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_command_line.h"
#include "network/ftp_fixture.h"
#include "platform/core/log.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

struct Exchange {
  std::string line;
  std::string reply;
};

// Sends each line in one session and collects the replies.
std::vector<std::string> converse(FtpTestClient& client, const std::vector<Exchange>& table) {
  std::vector<std::string> replies;
  for (const Exchange& e : table) replies.push_back(client.command(e.line));
  return replies;
}

void expectReplies(const std::vector<Exchange>& table, const std::vector<std::string>& replies) {
  ASSERT_EQ(replies.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(replies[i], table[i].reply) << "after " << table[i].line;
}

TEST_F(FTPServiceTest, CommandRepliesAreExact) {
  writeFile(home + "/small.bin", std::string(10239, 's'));
  writeFile(home + "/big.bin", std::string(10240, 'b'));
  writeFile(home + "/large.bin", std::string(3 << 20, 'l'));
  writeFile(home + "/taken.bin", "old");
  fs::create_directories(home + "/folder");
  const std::vector<Exchange> table = {
      {"USER bob", "331 Password required for bob"},
      {"PASS secret", "230 User bob logged in."},
      {"STAT", "211-localhost FTP server status:\n211 End of Status"},
      {"FEAT", "211-Features supported\n UTF8\n211 End"},
      {"OPTS UTF8 ON", "502 Unknown command 'UTF8'"},
      {"TYPE I", "200 Type set to  I."},
      {"noop", "200 NOOP command successful."},
      {"PWD", "257 \"/var/mobile/Media\" is the current directory."},
      {"XYZZY plugh", "500 'XYZZY': command not understood."},
      {"MKD new/deeper", "250 MKD command successful."},
      {"MKD new/deeper", "550 Error new/deeper exists"},
      {"CWD new/deeper", "250 CWD command successful."},
      {"PWD", "257 \"/var/mobile/Media/new/deeper\" is the current directory."},
      {"CDUP", "250 CDUP command successful."},
      {"CDUP", "250 CDUP command successful."},
      {"CWD missing", "550 CWD failed."},
      {"SIZE small.bin", "213 10239"},
      {"SIZE big.bin", "213 10240"},
      {"SIZE large.bin", "213 3145728"},
      {"SIZE folder", "550 folder: Not a plain file."},
      {"SIZE missing", "550 missing No such file or directory."},
      {"RNFR missing", "550 RNFR command failed."},
      {"RNTO elsewhere", "550 RNTO command failed."},
      {"RNFR small.bin", "350 RNFR command successful."},
      {"RNTO taken.bin", "550 RNTO command failed."},
      {"RNTO renamed.bin", "250 RNTO command successful."},
      {"DELE renamed.bin", "250 DELE command successful."},
      {"DELE renamed.bin", "550 renamed.bin No such file or directory."},
      {"DELE new", "250 DELE command successful."},
      {"RETR folder", "550 folder: Not a plain file."},
      {"RETR missing", "550 missing No such file or directory."},
      {"RETR -a.mp4", "501 Syntax error in parameters or arguments."},
      {"STOR nofolder/x.bin", "553 nofolder/x.bin: Permission denied."},
      {"MLST big.bin", "150 Opening BINARY mode data connection for 'big.bin'."},
      {"PORT 127,0,0,1,4", "501 Syntax error in parameters or arguments."},
      {"PORT 127,0,0,1,300,1", "501 Syntax error in parameters or arguments."},
      {"PORT 10,0,0,1,4,1", "501 Data connections go to the client's own address only."},
      {"EPRT |1|127.0.0.1|70000|", "501 Syntax error in parameters or arguments."},
      {"EPRT |2|::1|2000|", "501 Data connections go to the client's own address only."},
      {"EPRT |3|x|1|", "501 Syntax error in parameters or arguments."},
      {"LPRT 6,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,2,4", "501 Syntax error in parameters or arguments."},
      {"LPRT 4,4,10,1,2,3,2,4,1", "501 Data connections go to the client's own address only."},
      {"CWD /", "250 CWD command successful."},
      {"PWD", "257 \"/\" is the current directory."},
      {"CDUP", "250 CDUP command successful."},
      {"DELE /", "550 /: Permission denied."},
      {"RMD /var/mobile/Media", "550 /var/mobile/Media: Permission denied."},
      {"DELE var", "550 var: Permission denied."},
      {"RNFR /var/mobile/Media/", "550 /var/mobile/Media/: Permission denied."},
      {"CWD var/mobile/Media/folder", "250 CWD command successful."},
      {"DELE ..", "550 ..: Permission denied."},
  };
  const std::vector<std::string> replies = withClient([&] {
    FtpTestClient client(server->port());
    EXPECT_EQ(client.greeting().substr(0, 4), "220 ");
    auto out = converse(client, table);
    out.push_back(client.command("SYST"));
    return out;
  });
  EXPECT_EQ(replies.back().rfind("215 UNIX Type: L8", 0), 0u) << replies.back();
  expectReplies(table, std::vector<std::string>(replies.begin(), replies.end() - 1));
  // The existing file kept its bytes through the refused rename; the media home stays.
  EXPECT_EQ(readFile(home + "/taken.bin"), "old");
  EXPECT_TRUE(fs::is_directory(home));
  // A rename and two deletes changed files.
  EXPECT_EQ(notify.changes, 3);
}

// Names the file system could never hold (a name over 255 bytes, a path of 4,096 bytes or more on
// the host, a path deeper than the bound) are refused with each command's 550 (553 for STOR)
// before any file is touched; names right at the limits work.
TEST_F(FTPServiceTest, PathsTheFileSystemCannotHoldAreRefused) {
  auto levels = [](size_t count) {
    std::string path = "d";
    for (size_t i = 1; i < count; ++i) path += "/d";
    return path;
  };
  // The media home is three levels deep.
  const std::string deepest = levels(kFTPMaxPathDepth - 3);
  const std::string too_deep = levels(kFTPMaxPathDepth - 2);
  const std::string longest_name(255, 'n');
  const std::string long_name(256, 'n');
  // On the host, the media home, "/" and this name make 4,096 bytes; the command line still fits.
  const size_t too_long_bytes = 4096 - 1 - home.size();
  std::string too_long;
  while (too_long.size() + 201 < too_long_bytes) too_long += std::string(200, 'p') + "/";
  too_long += std::string(too_long_bytes - too_long.size(), 'p');

  std::vector<Exchange> table = {
      {"MKD " + deepest, "250 MKD command successful."},
      {"MKD " + longest_name, "250 MKD command successful."},
  };
  for (const std::string& name : {too_deep, long_name, too_long}) {
    const std::vector<Exchange> refusals = {
        {"MKD " + name, "550 " + name + ": File name too long."},
        {"SIZE " + name, "550 " + name + ": File name too long."},
        {"RETR " + name, "550 " + name + ": File name too long."},
        {"DELE " + name, "550 " + name + ": File name too long."},
        {"RNFR " + name, "550 " + name + ": File name too long."},
        {"RNTO " + name, "550 " + name + ": File name too long."},
        {"CWD " + name, "550 CWD failed."},
        {"STOR " + name, "553 " + name + ": Permission denied."},
        {"LIST " + name, "550 " + name + " No such file or directory."},
    };
    table.insert(table.end(), refusals.begin(), refusals.end());
  }
  const std::vector<std::string> replies = withClient([&] {
    FtpTestClient client(server->port());
    return converse(client, table);
  });
  expectReplies(table, replies);
  EXPECT_TRUE(fs::is_directory(home + "/" + deepest));
  EXPECT_TRUE(fs::is_directory(home + "/" + longest_name));
  EXPECT_FALSE(fs::exists(home + "/" + too_deep));
  EXPECT_EQ(entries(home), (std::vector<std::string>{"d", longest_name}));
}

TEST_F(FTPServiceTest, WithoutTheCommandTableNoWordIsUnderstood) {
  setLogEnabled(false);
  server->loadCommandTable(root / "missing.plist");
  setLogEnabled(true);
  auto reply = withClient([&] { return FtpTestClient(server->port()).command("NOOP"); });
  EXPECT_EQ(reply, "500 'NOOP': command not understood.");
}

TEST_F(FTPServiceTest, QuitSaysGoodbyeAndCloses) {
  auto [reply, closed] = withClient([&] {
    FtpTestClient client(server->port());
    std::string r = client.command("QUIT");
    return std::make_pair(r, client.closedWithin(5000));
  });
  EXPECT_EQ(reply,
            "221- Data traffic for this session was 0 bytes in 0 files\n"
            "221 Thank you for using the FTP service on localhost.");
  EXPECT_TRUE(closed);
  EXPECT_TRUE(connectionsDrained());
}

TEST_F(FTPServiceTest, LinesAreCappedEmptyLinesIgnoredAndBytesKept) {
  setLogEnabled(false);
  auto replies = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::string> out;
    // An over-long line is refused whole, also when it arrives without a line end at first.
    client.sendRaw("MKD " + std::string(5000, 'a'));
    out.push_back(client.readReply());
    client.sendRaw(std::string(3000, 'a') + "\r\n");
    out.push_back(client.command("NOOP"));
    // An empty line gets no reply.
    client.sendRaw("\r\n");
    out.push_back(client.command("NOOP"));
    // Invalid UTF-8 reaches the command as the bytes sent (which a new name may not hold); a line
    // ending in LF alone works too.
    client.sendRaw("MKD caf\xe9\n");
    out.push_back(client.readReply());
    // Pieces beginning with "-" are options; doubled blanks stay in the name.
    out.push_back(client.command("MKD -p two  blanks"));
    return out;
  });
  setLogEnabled(true);
  EXPECT_EQ(replies, (std::vector<std::string>{"500 Command line too long.",
                                               "200 NOOP command successful.",
                                               "200 NOOP command successful.",
                                               "553 caf?: a name must be UTF-8 text.",
                                               "250 MKD command successful."}));
  EXPECT_TRUE(fs::is_directory(home + "/two  blanks"));
  EXPECT_EQ(entries(home), (std::vector<std::string>{"two  blanks"}));
}

// RMD and XRMD remove an empty folder only; DELE removes a folder with what it holds.
TEST_F(FTPServiceTest, RmdRemovesOnlyEmptyFolders) {
  writeFile(home + "/full/kept.txt", "kept");
  fs::create_directories(home + "/empty");
  fs::create_directories(home + "/empty2");
  writeFile(home + "/file.txt", "f");
  const std::vector<Exchange> table = {
      {"RMD full", "550 full: Directory not empty."},
      {"XRMD full", "550 full: Directory not empty."},
      {"RMD file.txt", "550 file.txt: Not a directory."},
      {"RMD missing", "550 missing No such file or directory."},
      {"RMD", "501 Syntax error in parameters or arguments."},
      {"RMD /var/mobile", "550 /var/mobile: Permission denied."},
      {"RMD empty", "250 RMD command successful."},
      {"XRMD empty2", "250 RMD command successful."},
      {"RMD empty", "550 empty No such file or directory."},
  };
  auto replies = withClient([&] {
    FtpTestClient client(server->port());
    return converse(client, table);
  });
  expectReplies(table, replies);
  EXPECT_EQ(readFile(home + "/full/kept.txt"), "kept");
  EXPECT_TRUE(fs::exists(home + "/file.txt"));
  EXPECT_EQ(notify.changes, 2);
  auto dele = withClient([&] { return FtpTestClient(server->port()).command("DELE full"); });
  EXPECT_EQ(dele, "250 DELE command successful.");
  EXPECT_FALSE(fs::exists(home + "/full"));
}

// Paths that lead out of the device root, by "..", absolute names or links, are refused; the
// same names inside it work.
TEST_F(FTPServiceTest, PathsNeverLeaveTheDeviceRoot) {
  setLogEnabled(false);
  TempDir outside;
  writeFile(outside / "secret.txt", "secret");
  fs::create_directory_symlink(outside.path(), home + "/out");
  fs::create_directories(home + "/real");
  fs::create_directory_symlink(home + "/real", home + "/in");
  writeFile(root / "top.txt", "top");
  const std::vector<Exchange> table = {
      {"CWD ../../../..", "550 CWD failed."},
      {"CWD /..", "550 CWD failed."},
      {"CWD out", "550 CWD failed."},
      {"RETR out/secret.txt", "550 out/secret.txt: Permission denied."},
      {"SIZE ../../../../etc/passwd", "550 ../../../../etc/passwd: Permission denied."},
      {"STOR out/new.txt", "553 out/new.txt: Permission denied."},
      {"STOR ../../../../new.txt", "553 ../../../../new.txt: Permission denied."},
      {"MKD out/made", "550 out/made: Permission denied."},
      {"RNFR out/secret.txt", "550 out/secret.txt: Permission denied."},
      {"RNTO mine.txt", "550 RNTO command failed."},
      {"DELE out/secret.txt", "550 out/secret.txt: Permission denied."},
      // Absolute names are paths of the device, never of the host.
      {"SIZE /etc/passwd", "550 /etc/passwd No such file or directory."},
      {"SIZE /top.txt", "213 3"},
      {"SIZE ../../../top.txt", "213 3"},
      // A link inside the root is followed, and the current folder is where it leads.
      {"CWD in", "250 CWD command successful."},
      {"PWD", "257 \"/var/mobile/Media/real\" is the current directory."},
      {"CWD ../../../..", "250 CWD command successful."},
      {"PWD", "257 \"/\" is the current directory."},
  };
  auto replies = withClient([&] {
    FtpTestClient client(server->port());
    return converse(client, table);
  });
  setLogEnabled(true);
  expectReplies(table, replies);
  EXPECT_EQ(readFile(outside / "secret.txt"), "secret");
  EXPECT_EQ(entries(outside.path()), std::vector<std::string>{"secret.txt"});
  EXPECT_FALSE(fs::exists(root.path() + "/../new.txt"));
}

}  // namespace
}  // namespace velk::test
