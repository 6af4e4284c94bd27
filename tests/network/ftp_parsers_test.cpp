// The FTP service's text rules: command lines, the active-mode arguments, the paths names form,
// and the listing line.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/ftp_command_line.h"
#include "network/ftp_listing.h"
#include "network/ftp_upload_files.h"

namespace velk {
namespace {

// Each case gives a raw line and the word, lower-cased key, name and arguments it must yield. The
// line ends around "list -la" are stripped, and an argument starting with '-' is dropped as an
// option, so "list -la" and "RETR -a.mp4" keep no name or arguments. The line splits at each
// single space, so the double space in "my  file.mp4" yields an empty argument while the name
// keeps the text whole. A leading space, as in " NOOP", leaves the word empty and puts NOOP in the
// name.
TEST(FTPCommandLine, SplitsAtSingleSpacesAndDropsOptions) {
  struct Case {
    std::string line, word, key, name;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"USER bob", "USER", "user", "bob", {"bob"}},
      {"\r\nlist -la\r\n", "list", "list", "", {}},
      {"RETR -a.mp4", "RETR", "retr", "", {}},
      {"STOR my  file.mp4", "STOR", "stor", "my  file.mp4", {"my", "", "file.mp4"}},
      {"OPTS UTF8 ON", "OPTS", "opts", "UTF8 ON", {"UTF8", "ON"}},
      {"MKD caf\xe9", "MKD", "mkd", "caf\xe9", {"caf\xe9"}},
      {" NOOP", "", "", "NOOP", {"NOOP"}},
      {"", "", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FTPCommandLine parsed = parseFTPCommandLine(c.line);
    EXPECT_EQ(parsed.word, c.word);
    EXPECT_EQ(parsed.key, c.key);
    EXPECT_EQ(parsed.name, c.name);
    EXPECT_EQ(parsed.arguments, c.arguments);
  }
}

std::string describe(const std::optional<FTPHostPort>& target) {
  if (!target) return "none";
  std::string text = target->ipv6 ? "v6:" : "v4:";
  for (size_t i = 0; i < (target->ipv6 ? 16u : 4u); ++i)
    text += std::to_string(target->address[i]) + (i + 1 < (target->ipv6 ? 16u : 4u) ? "." : "");
  return text + ":" + std::to_string(target->port);
}

// In PORT the last two numbers are the port's high and low bytes, so "4,1" gives 4*256+1 = 1025. A
// port of 0 is refused here, as are a field count other than six, a value over 255, a negative
// value and an empty field. In EPRT the first character is the delimiter, so '!' works as '|';
// protocol 1 with an IPv6 address, protocol 3, port 0 or 65536, a missing closing delimiter and an
// extra field are all refused. In LPRT family 4 needs address length 4 and family 6 needs length
// 16, then port length 2 and two bytes: "8,0" gives 2048 and "0,21" gives 21.
TEST(FTPCommandLine, ActiveModeArguments) {
  struct Case {
    std::optional<FTPHostPort> (*parse)(std::string_view);
    std::string text, expected;
  };
  // The expected text for the IPv6 loopback ::1 is fifteen zero bytes, then 1.
  const std::string v6_one = "v6:0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.1";
  const std::vector<Case> cases = {
      {parsePORTArgument, "127,0,0,1,4,1", "v4:127.0.0.1:1025"},
      {parsePORTArgument, "127,0,0,1,0,0", "none"},
      {parsePORTArgument, "127,0,0,1,4", "none"},
      {parsePORTArgument, "127,0,0,1,4,1,9", "none"},
      {parsePORTArgument, "256,0,0,1,4,1", "none"},
      {parsePORTArgument, "127,0,0,1,-4,1", "none"},
      {parsePORTArgument, "127,0,,1,4,1", "none"},
      {parsePORTArgument, "", "none"},
      {parseEPRTArgument, "|1|127.0.0.1|2121|", "v4:127.0.0.1:2121"},
      {parseEPRTArgument, "!2!::1!80!", v6_one + ":80"},
      {parseEPRTArgument, "|1|::1|80|", "none"},
      {parseEPRTArgument, "|3|127.0.0.1|80|", "none"},
      {parseEPRTArgument, "|1|127.0.0.1|65536|", "none"},
      {parseEPRTArgument, "|1|127.0.0.1|0|", "none"},
      {parseEPRTArgument, "|1|127.0.0.1|80", "none"},
      {parseEPRTArgument, "|1|127.0.0.1|80|x|", "none"},
      {parseEPRTArgument, "|", "none"},
      {parseLPRTArgument, "4,4,127,0,0,1,2,8,0", "v4:127.0.0.1:2048"},
      {parseLPRTArgument, "6,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,2,0,21", v6_one + ":21"},
      {parseLPRTArgument, "6,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,2,0", "none"},
      {parseLPRTArgument, "4,4,127,0,0,1,3,8,0,1", "none"},
      {parseLPRTArgument, "6,4,127,0,0,1,2,8,0", "none"},
      {parseLPRTArgument, "4", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.parse(c.text)), c.expected) << c.text;
}

// A relative name joins the current directory, while an absolute name replaces it. Repeated and
// trailing slashes are removed, and "." and ".." are resolved. A ".." that would climb above "/"
// at any step gives nothing, even when later parts come back down, as "a/../../b" from "/" shows.
// From /var/mobile/Media, three ".." reach exactly "/" and a fourth fails. An empty name gives the
// current directory, and a name holding a NUL byte gives nothing.
TEST(FTPCommandLine, DevicePathsStayBelowTheRoot) {
  struct Case {
    std::string current, name;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"/var/mobile/Media", "a.mp4", "/var/mobile/Media/a.mp4"},
      {"/var/mobile/Media", "/", "/"},
      {"/var/mobile/Media", "/etc//passwd/", "/etc/passwd"},
      {"/var/mobile/Media", "./sub/../b", "/var/mobile/Media/b"},
      {"/var/mobile/Media", "../../..", "/"},
      {"/var/mobile/Media", "../../../..", std::nullopt},
      {"/var/mobile/Media", "/../x", std::nullopt},
      {"/", "..", std::nullopt},
      {"/", "a/../../b", std::nullopt},
      {"/var", "", "/var"},
      {"/var", std::string("a\0b", 3), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ftpDevicePath(c.current, c.name), c.expected) << c.name;
}

// The host path (prefix and device path) must stay under 4,096 bytes with its NUL, each name at
// most 255 bytes, and the depth at most kFTPMaxPathDepth.
TEST(FTPCommandLine, PathsMustFitTheFileSystem) {
  // Concatenates the piece the given number of times; zero times gives an empty string.
  auto repeat = [](const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    std::string path;
    size_t prefix;
    bool fits;
  };
  // One component of exactly 255 bytes plus its slash, 256 bytes in all.
  const std::string name255 = "/" + std::string(255, 'n');
  const std::vector<Case> cases = {
      {"/", 0, true},
      {"/", 4094, true},
      {"/", 4095, false},
      {"/" + std::string(4094, 'x') , 0, false},  // one name over NAME_MAX
      {repeat(name255, 16), 0, false},            // 4,096 bytes
      {repeat(name255, 15) + "/" + std::string(254, 'n'), 0, true},  // 4,095 bytes
      {repeat(name255, 15) + "/" + std::string(254, 'n'), 1, false},
      {"/a/" + std::string(256, 'n') + "/b", 0, false},
      {repeat("/d", kFTPMaxPathDepth), 0, true},
      {repeat("/d", kFTPMaxPathDepth + 1), 0, false},
      {repeat("/d", kFTPMaxPathDepth + 1), 5000, false},
  };
  // The cases bear out that path size plus prefix must be at most 4095. "/" with prefix 4094 fits,
  // but with 4095 it does not. Fifteen 256-byte components plus "/" and 254 bytes make 4095 and
  // fit with prefix 0, but not with prefix 1, and sixteen components make 4096 and fail. The
  // 4095-byte path of one 4094-byte name fails only on the name limit. One level over
  // kFTPMaxPathDepth fails whatever the prefix.
  for (const Case& c : cases)
    EXPECT_EQ(ftpPathFitsFileSystem(c.path, c.prefix), c.fits) << c.path.size() << " bytes, prefix " << c.prefix;
}

// The expected line shows the type character, then the nine permission characters from mode 0754
// ("rwxr-xr--"). Each following field comes after one blank: the link count right-aligned to 5
// columns (1 by default), owner and group to 12, and the size to 10. After the time, the name
// follows one blank with its own spaces kept.
TEST(FTPListing, LineHasTheLsForm) {
  FTPListingEntry entry;
  entry.name = "a b.mp4";
  entry.mode = 0754;
  entry.owner = "mobile";
  entry.group = "staff";
  entry.size_bytes = 1234567;
  // tm_mon counts from zero, so 2 shows as "Mar". tm_isdst = -1 lets mktime choose daylight
  // saving, so the local time comes back as 14:07.
  std::tm when{};
  when.tm_year = 2012 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 7;
  when.tm_isdst = -1;
  entry.modified = std::mktime(&when);
  EXPECT_EQ(ftpListingLine(entry),
            "-rwxr-xr--     1       mobile        staff    1234567 Mar 05 14:07 a b.mp4");
  // A directory takes 'd' as its type character, and a two-digit link count still fits the
  // 5-column field: "    12".
  entry.is_directory = true;
  entry.mode = 0700;
  entry.link_count = 12;
  EXPECT_EQ(ftpListingLine(entry).substr(0, 16), "drwx------    12");
}

// Only names of the exact upload form are ever swept.
TEST(FTPUploadFiles, NamesHaveOneForm) {
  // Two generated names must differ, and each must pass the check. The accepted form is the fixed
  // prefix followed by an upper-case hex UUID in 8-4-4-4-12 groups. Lower-case hex, a missing or
  // extra character, a suffix, a wrong separator, a missing leading dot and an empty UUID are all
  // refused.
  EXPECT_TRUE(isFTPUploadFileName(ftpUploadFileName()));
  EXPECT_NE(ftpUploadFileName(), ftpUploadFileName());
  for (const char* name : {".velk-upload-0F8A3C2E-1B2D-4E5F-8A9B-0C1D2E3F4A5B"})
    EXPECT_TRUE(isFTPUploadFileName(name)) << name;
  for (const char* name : {".velk-upload-0f8a3c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b",
                           ".velk-upload-0F8A3C2E-1B2D-4E5F-8A9B-0C1D2E3F4A5",
                           ".velk-upload-0F8A3C2E-1B2D-4E5F-8A9B-0C1D2E3F4A5B.mp4",
                           ".velk-upload-0F8A3C2E11B2D-4E5F-8A9B-0C1D2E3F4A5B",
                           "velk-upload-0F8A3C2E-1B2D-4E5F-8A9B-0C1D2E3F4A5B0", ".velk-upload-"})
    EXPECT_FALSE(isFTPUploadFileName(name)) << name;
}

}  // namespace
}  // namespace velk
