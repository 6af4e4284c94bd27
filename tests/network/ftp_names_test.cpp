// Names over FTP: control characters refused in new names and shown as "?" in listings, names
// that exist only in decomposed form reached by their composed form, and symbolic links that lead
// out of the device root refused by every command.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_fixture.h"
#include "platform/core/log.h"

namespace velk::test {
namespace {

namespace fs = std::filesystem;

const std::string kComposed = "Caf\xc3\xa9";     // "Café", é as one code point
const std::string kDecomposed = "Cafe\xcc\x81";  // e followed by a combining acute accent

// The data a LIST (or NLST) sends.
std::string listing(FtpTestClient& client, const std::string& command = "LIST") {
  int fd = client.openPassive();
  client.command(command);
  std::string text = FtpTestClient::readAll(fd);
  client.readReply();
  return text;
}

// The lines of a listing after "total N", each checked to be one entry.
std::vector<std::string> listingLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = text.find("\r\n");
  if (at == std::string::npos) return lines;
  for (at += 2; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string nameOfLine(const std::string& line) {
  // "mode count owner group size Mon dd HH:MM name": the name follows the eighth field.
  size_t at = 0;
  for (int field = 0; field < 8; ++field) {
    at = line.find_first_not_of(' ', at);
    at = line.find(' ', at);
  }
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

// Each control character (C0, DEL, C1, the line and paragraph separators, the direction overrides
// and isolates) and each name that is not UTF-8 is refused in a new name by STOR, MKD and RNTO with
// 553, and nothing is made. (LF and NUL cannot be sent inside a command line: LF ends it; the
// others arrive whole.)
TEST_F(FTPServiceTest, ControlCharactersAndNonUTF8InNewNamesAreRefused) {
  setLogEnabled(false);
  writeFile(home + "/source.txt", "s");
  std::vector<std::string> controls;
  for (int c = 1; c < 0x20; ++c)
    if (c != '\n') controls.push_back(std::string(1, char(c)));
  for (const char* c : {"\x7f", "\xc2\x80", "\xc2\x85", "\xc2\x9f", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaa",
                        "\xe2\x80\xab", "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa7",
                        "\xe2\x81\xa8", "\xe2\x81\xa9"})
    controls.push_back(c);
  const size_t not_utf8_from = controls.size();
  for (const char* c : {"\xe9", "\xff", "\xc3", "\xed\xa0\x80"}) controls.push_back(c);
  auto results = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::vector<std::string>> out;
    for (const std::string& c : controls) {
      const std::string name = "x" + c + "y.txt";
      std::vector<std::string> replies;
      int fd = client.openPassive();
      replies.push_back(client.command("STOR " + name));
      if (fd >= 0) ::close(fd);
      replies.push_back(client.command("MKD " + name));
      replies.push_back(client.command("MKD dir/" + name));
      replies.push_back(client.command("RNFR source.txt"));
      replies.push_back(client.command("RNTO " + name));
      out.push_back(replies);
    }
    out.push_back({client.command("NOOP")});
    return out;
  });
  setLogEnabled(true);
  ASSERT_EQ(results.size(), controls.size() + 1);
  for (size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(controls[i]));
    const std::string refusal = i < not_utf8_from
                                    ? ": a name must not hold line breaks, tabs or other control characters."
                                    : ": a name must be UTF-8 text.";
    const std::string shown = controls[i] == "\xed\xa0\x80" ? "x???y.txt" : "x?y.txt";
    EXPECT_EQ(results[i], (std::vector<std::string>{"553 " + shown + refusal, "553 " + shown + refusal,
                                                    "553 dir/" + shown + refusal,
                                                    "350 RNFR command successful.",
                                                    "553 " + shown + refusal}));
  }
  EXPECT_EQ(results.back().front(), "200 NOOP command successful.");
  EXPECT_EQ(entries(home), std::vector<std::string>{"source.txt"});
}

// A name holding control characters, or one that is not UTF-8, that got onto the disk by other
// means is listed on one line with "?" in their place (so the upload named to forge an entry forges
// none, and a direction override disguises no extension) and is reached by that shown form.
TEST_F(FTPServiceTest, NamesWithControlCharactersAreListedOnOneLineAndReachable) {
  const std::string forged = "x.txt\n-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4";
  writeFile(home + "/" + forged, "forged bytes");
  writeFile(home + "/tab\there.txt", "tab");
  fs::create_directories(home + "/esc\x1b" "dir");
  writeFile(home + "/esc\x1b" "dir/inner.txt", "inner");
  writeFile(home + "/plain.txt", "plain");
  writeFile(home + "/rlo-\xe2\x80\xaegpm.exe", "rlo");
  writeFile(home + "/caf\xe9.mp4", "latin-1");
  struct Result {
    std::string list, nlst;
    std::vector<std::string> replies;
    std::string retrieved;
  };
  auto r = withClient([&] {
    FtpTestClient client(server->port());
    Result out;
    out.list = listing(client);
    out.nlst = listing(client, "NLST");
    int fd = client.openPassive();
    out.replies.push_back(client.command("RETR x.txt?-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4"));
    out.retrieved = FtpTestClient::readAll(fd);
    out.replies.push_back(client.readReply());
    out.replies.push_back(client.command("SIZE tab?here.txt"));
    out.replies.push_back(client.command("CWD esc?dir"));
    out.replies.push_back(client.command("SIZE inner.txt"));
    out.replies.push_back(client.command("CDUP"));
    out.replies.push_back(client.command("DELE tab?here.txt"));
    out.replies.push_back(client.command("SIZE rlo-?gpm.exe"));
    out.replies.push_back(client.command("DELE caf?.mp4"));
    return out;
  });
  for (const std::string* text : {&r.list, &r.nlst}) {
    EXPECT_EQ(text->substr(0, 9), "total 6\r\n") << *text;
    std::vector<std::string> names;
    for (const std::string& line : listingLines(*text)) names.push_back(nameOfLine(line));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"caf?.mp4", "esc?dir", "plain.txt", "rlo-?gpm.exe", "tab?here.txt",
                                               "x.txt?-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4"}));
  }
  EXPECT_EQ(r.retrieved, "forged bytes");
  EXPECT_EQ(r.replies, (std::vector<std::string>{
                           "150 Opening BINARY mode data connection for "
                           "'x.txt?-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4'.",
                           "226 Transfer complete.", "213 3", "250 CWD command successful.",
                           "213 5", "250 CDUP command successful.", "250 DELE command successful.",
                           "213 3", "250 DELE command successful."}));
  EXPECT_FALSE(fs::exists(home + "/tab\there.txt"));
  EXPECT_FALSE(fs::exists(home + "/caf\xe9.mp4"));
  EXPECT_TRUE(fs::exists(home + "/" + forged));
}

// A file and a folder whose names are decomposed on disk are reached by every command through
// their composed names, the form the listing shows; the decomposed names work as formed; a new
// composed name is stored as formed.
TEST_F(FTPServiceTest, DecomposedNamesAreReachedByTheirComposedForm) {
  const struct {
    std::string name;  // the form the commands use
  } forms[] = {{kComposed}, {kDecomposed}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name == kComposed ? "composed" : "decomposed");
    fs::remove_all(home);
    fs::create_directories(home + "/" + kDecomposed + "-dir/empty");
    writeFile(home + "/" + kDecomposed + ".txt", "12345");
    writeFile(home + "/" + kDecomposed + "-dir/in.txt", "in");
    writeFile(home + "/" + kDecomposed + "-gone.txt", "x");
    writeFile(home + "/" + kDecomposed + "-old.txt", "old");
    const std::string f = form.name + ".txt", d = form.name + "-dir";
    const std::vector<std::pair<std::string, std::string>> table = {
        {"SIZE " + f, "213 5"},
        {"SIZE " + d + "/in.txt", "213 2"},
        {"RNFR " + form.name + "-old.txt", "350 RNFR command successful."},
        {"RNTO renamed.txt", "250 RNTO command successful."},
        {"DELE " + form.name + "-gone.txt", "250 DELE command successful."},
        {"RMD " + d + "/empty", "250 RMD command successful."},
        {"MKD " + d, "550 Error " + d + " exists"},
        {"CWD " + d, "250 CWD command successful."},
        {"PWD", "257 \"/var/mobile/Media/" + kDecomposed + "-dir\" is the current directory."},
        {"SIZE in.txt", "213 2"},
        {"CWD /var/mobile/Media", "250 CWD command successful."},
    };
    auto r = withClient([&] {
      FtpTestClient client(server->port());
      std::vector<std::string> replies;
      for (const auto& [line, expected] : table) replies.push_back(client.command(line));
      int fd = client.openPassive();
      replies.push_back(client.command("RETR " + f));
      replies.push_back(FtpTestClient::readAll(fd));
      replies.push_back(client.readReply());
      fd = client.openPassive();
      replies.push_back(client.command("STOR " + f));
      FtpTestClient::writeAll(fd, "replaced");
      replies.push_back(client.readReply());
      fd = client.openPassive();
      replies.push_back(client.command("STOR " + d + "/new.txt"));
      FtpTestClient::writeAll(fd, "new");
      replies.push_back(client.readReply());
      replies.push_back(listing(client, "LIST " + d));
      return replies;
    });
    ASSERT_EQ(r.size(), table.size() + 8);
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(r[i], table[i].second) << table[i].first;
    EXPECT_EQ(r[table.size() + 1], "12345");
    EXPECT_EQ(r[table.size() + 2], "226 Transfer complete.");
    EXPECT_EQ(r[table.size() + 4], "226 Transfer complete.");
    EXPECT_EQ(r[table.size() + 6], "226 Transfer complete.");
    EXPECT_EQ(r[table.size() + 7].substr(0, 9), "total 2\r\n");  // in.txt, new.txt
    // Every change landed on the decomposed entries; nothing composed was made beside them.
    EXPECT_EQ(entries(home), (std::vector<std::string>{kDecomposed + "-dir", kDecomposed + ".txt",
                                                       "renamed.txt"}));
    EXPECT_EQ(readFile(home + "/" + kDecomposed + ".txt"), "replaced");
    EXPECT_EQ(readFile(home + "/" + kDecomposed + "-dir/new.txt"), "new");
    EXPECT_EQ(readFile(home + "/renamed.txt"), "old");
  }
  // A composed name that matches nothing is stored as formed.
  auto reply = withClient([&] {
    FtpTestClient client(server->port());
    int fd = client.openPassive();
    client.command("STOR Na\xc3\xafve.txt");
    FtpTestClient::writeAll(fd, "n");
    return client.readReply();
  });
  EXPECT_EQ(reply, "226 Transfer complete.");
  EXPECT_TRUE(fs::exists(home + "/Na\xc3\xafve.txt"));
}

// Links that lead out of the device root are not listed and every command refuses them; a link
// that leads inside is listed and used as what it leads to, and DELE removes the link itself.
TEST_F(FTPServiceTest, LinksOutAreRefusedByEveryCommandAndLinksInWork) {
  setLogEnabled(false);
  TempDir outside;
  writeFile(outside / "secret.txt", "secret");
  fs::create_directories(outside / "dir");
  fs::create_symlink(outside / "secret.txt", home + "/link_out.txt");
  fs::create_directory_symlink(outside / "dir", home + "/dir_out");
  fs::create_symlink(outside / "missing.txt", home + "/dangling_out.txt");
  writeFile(home + "/real.txt", "real");
  fs::create_symlink(home + "/real.txt", home + "/link_in.txt");
  const std::vector<std::pair<std::string, std::string>> table = {
      {"SIZE link_out.txt", "550 link_out.txt: Permission denied."},
      {"RETR link_out.txt", "550 link_out.txt: Permission denied."},
      {"DELE link_out.txt", "550 link_out.txt: Permission denied."},
      {"RMD dir_out", "550 dir_out: Permission denied."},
      {"RNFR link_out.txt", "550 link_out.txt: Permission denied."},
      {"RNFR real.txt", "350 RNFR command successful."},
      {"RNTO dir_out/moved.txt", "550 dir_out/moved.txt: Permission denied."},
      {"MKD dir_out/made", "550 dir_out/made: Permission denied."},
      {"CWD dir_out", "550 CWD failed."},
      {"LIST dir_out", "550 dir_out No such file or directory."},
      {"STOR link_out.txt", "553 link_out.txt: Permission denied."},
      {"STOR dangling_out.txt", "553 dangling_out.txt: Permission denied."},
      {"STOR dir_out/new.txt", "553 dir_out/new.txt: Permission denied."},
      {"SIZE link_in.txt", "213 4"},
      {"DELE link_in.txt", "250 DELE command successful."},
  };
  auto r = withClient([&] {
    FtpTestClient client(server->port());
    std::vector<std::string> replies{listing(client)};
    for (const auto& [line, expected] : table) replies.push_back(client.command(line));
    return replies;
  });
  setLogEnabled(true);
  ASSERT_EQ(r.size(), table.size() + 1);
  std::vector<std::string> names;
  for (const std::string& line : listingLines(r[0])) names.push_back(nameOfLine(line));
  EXPECT_EQ(names, (std::vector<std::string>{"link_in.txt", "real.txt"})) << r[0];
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(r[i + 1], table[i].second) << table[i].first;
  EXPECT_EQ(readFile(outside / "secret.txt"), "secret");
  EXPECT_EQ(entries(outside / "dir"), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(outside / "missing.txt"));
  EXPECT_TRUE(fs::is_symlink(home + "/link_out.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(home + "/link_in.txt")));
  EXPECT_EQ(readFile(home + "/real.txt"), "real");
}

}  // namespace
}  // namespace velk::test
