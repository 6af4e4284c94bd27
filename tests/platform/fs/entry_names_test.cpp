// Names of folder entries (plain, usable for new entries, shown on one line, found again from
// their shown form) and the check that a path stays inside a folder once its links are followed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"
#include "support/paths.h"

namespace {

namespace fs = velk::platform::fs;
namespace stdfs = std::filesystem;
using velk::test::TempDir;
using velk::test::writeFile;

const std::string kComposed = "Caf\xc3\xa9.txt";     // "Café.txt", é as one code point
const std::string kDecomposed = "Cafe\xcc\x81.txt";  // e followed by a combining acute accent

TEST(EntryNames, FaultsOfNewNames) {
  using F = fs::NewNameFault;
  for (const std::string& ok : std::vector<std::string>{"a.mp4", "a b", "it's", "...", "a\\b", ".hidden", kComposed, kDecomposed})
    EXPECT_EQ(fs::newEntryNameFault(ok), F::None) << ok;
  for (std::string bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                          std::string("/"), std::string("a\0b", 3)}) {
    EXPECT_EQ(fs::newEntryNameFault(bad), F::NotPlain) << bad;
    EXPECT_FALSE(fs::isPlainEntryName(bad)) << bad;
  }
  // Every C0 control character and DEL, at the start, inside and at the end; no other ASCII
  // character ("/" aside).
  for (int c = 1; c < 0x80; ++c) {
    if (c == '/') continue;
    const bool control = c < 0x20 || c == 0x7f;
    for (const std::string& name : {std::string(1, char(c)) + "x", "x" + std::string(1, char(c)) + "y",
                                    "x" + std::string(1, char(c))}) {
      EXPECT_EQ(fs::newEntryNameFault(name), control ? F::ControlCharacter : F::None) << c;
      EXPECT_TRUE(fs::isPlainEntryName(name)) << c;  // an existing such name is still reachable
    }
  }
  EXPECT_STREQ(fs::newEntryNameFaultText(F::None), "");
  EXPECT_STREQ(fs::newEntryNameFaultText(F::NotUTF8), "a name must be UTF-8 text");
  EXPECT_NE(std::string(fs::newEntryNameFaultText(F::ControlCharacter)).find("control characters"),
            std::string::npos);
}

// Characters beyond ASCII that hide a name's text, and byte sequences that are not UTF-8: refused
// in new names and shown as "?" (an ill-formed sequence once), at either end or inside, also
// within a path; the characters next to them are neither refused nor replaced.
TEST(EntryNames, HidingCharactersAndNonUTF8AreRefusedAndShownAsQuestionMarks) {
  using F = fs::NewNameFault;
  const struct {
    const char* what;
    std::string bytes;
    F fault;
    std::string shown;
  } cases[] = {
      {"U+0080 (C1 first)", "\xc2\x80", F::ControlCharacter, "?"},
      {"U+0085 (next line)", "\xc2\x85", F::ControlCharacter, "?"},
      {"U+009F (C1 last)", "\xc2\x9f", F::ControlCharacter, "?"},
      {"U+2028 (line separator)", "\xe2\x80\xa8", F::ControlCharacter, "?"},
      {"U+2029 (paragraph separator)", "\xe2\x80\xa9", F::ControlCharacter, "?"},
      {"U+202A (LRE)", "\xe2\x80\xaa", F::ControlCharacter, "?"},
      {"U+202B (RLE)", "\xe2\x80\xab", F::ControlCharacter, "?"},
      {"U+202C (PDF)", "\xe2\x80\xac", F::ControlCharacter, "?"},
      {"U+202D (LRO)", "\xe2\x80\xad", F::ControlCharacter, "?"},
      {"U+202E (RLO)", "\xe2\x80\xae", F::ControlCharacter, "?"},
      {"U+2066 (LRI)", "\xe2\x81\xa6", F::ControlCharacter, "?"},
      {"U+2067 (RLI)", "\xe2\x81\xa7", F::ControlCharacter, "?"},
      {"U+2068 (FSI)", "\xe2\x81\xa8", F::ControlCharacter, "?"},
      {"U+2069 (PDI)", "\xe2\x81\xa9", F::ControlCharacter, "?"},
      {"Latin-1 e acute", "\xe9", F::NotUTF8, "?"},
      {"stray trail byte", "\x80", F::NotUTF8, "?"},
      {"lead without trail", "\xc3", F::NotUTF8, "?"},
      {"truncated three bytes", "\xe2\x80", F::NotUTF8, "?"},
      {"overlong slash", "\xc0\xaf", F::NotUTF8, "??"},
      {"surrogate", "\xed\xa0\x80", F::NotUTF8, "???"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", F::NotUTF8, "????"},
      {"U+00A0 (after C1)", "\xc2\xa0", F::None, "\xc2\xa0"},
      {"U+2027 (before the separators)", "\xe2\x80\xa7", F::None, "\xe2\x80\xa7"},
      {"U+202F (after the overrides)", "\xe2\x80\xaf", F::None, "\xe2\x80\xaf"},
      {"U+2065 / U+206A (around the isolates)", "\xe2\x81\xa5\xe2\x81\xaa", F::None, "\xe2\x81\xa5\xe2\x81\xaa"},
      {"U+200F (right-to-left mark)", "\xe2\x80\x8f", F::None, "\xe2\x80\x8f"},
      {"Hebrew letters", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", F::None, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
      {"emoji", "\xf0\x9f\x8e\xac", F::None, "\xf0\x9f\x8e\xac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, shown] : {std::pair{c.bytes + "x", c.shown + "x"}, std::pair{"a" + c.bytes + "b", "a" + c.shown + "b"},
                                      std::pair{"x." + c.bytes, "x." + c.shown}}) {
      EXPECT_EQ(fs::newEntryNameFault(name), c.fault);
      EXPECT_EQ(fs::characterFault("dir/" + name), c.fault);
      EXPECT_EQ(fs::holdsControlCharacter(name), c.fault == F::ControlCharacter);
      EXPECT_EQ(fs::printableEntryName(name), shown);
      EXPECT_EQ(fs::listedEntryName(name), shown);
      EXPECT_TRUE(fs::isPlainEntryName(name));  // an existing such name is still reachable
    }
  }
  // The disguised extension shows as it is; a name with both faults is told it is not UTF-8.
  EXPECT_EQ(fs::printableEntryName("rlo-\xe2\x80\xaegpm.exe"), "rlo-?gpm.exe");
  EXPECT_EQ(fs::newEntryNameFault("\xe2\x80\xae\xff"), F::NotUTF8);
  EXPECT_EQ(fs::newEntryNameFault("\xff\xe2\x80\xae"), F::NotUTF8);
}

TEST(EntryNames, ShownFormsStayOnOneLine) {
  const std::string forged = "x.txt\n-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4";
  EXPECT_EQ(fs::printableEntryName(forged), "x.txt?-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4");
  EXPECT_EQ(fs::printableEntryName("a\r\t\x1b\x7f" "b"), "a????b");
  EXPECT_EQ(fs::listedEntryName(kDecomposed), kComposed);
  EXPECT_EQ(fs::listedEntryName("Cafe\xcc\x81\n"), "Caf\xc3\xa9?");
  // Bytes that are not UTF-8 are shown as "?" like control characters, and the decomposed text
  // beside them is still composed.
  EXPECT_EQ(fs::listedEntryName("\xff\xfe\t"), "???");
  EXPECT_EQ(fs::listedEntryName("\xff" + kDecomposed), "?" + kComposed);
  EXPECT_EQ(fs::listedEntryName("plain.mp4"), "plain.mp4");
}

TEST(EntryNames, ShownNameFindsItsEntry) {
  TempDir dir;
  writeFile(dir / kDecomposed, "d");
  writeFile(dir / "x\ny.txt", "lf");
  writeFile(dir / "a\tb", "tab");
  writeFile(dir / "a\rb", "cr");  // shows as "a?b" too: neither is picked
  writeFile(dir / "plain", "p");
  writeFile(dir / "caf\xe9.mp4", "latin-1");
  writeFile(dir / "rlo-\xe2\x80\xaegpm.exe", "rlo");
  const struct {
    std::string name;
    std::optional<std::string> entry;
  } cases[] = {
      {kComposed, kDecomposed},       // the composed form reaches the decomposed file
      {kDecomposed, kDecomposed},     // as formed
      {"x?y.txt", "x\ny.txt"},        // the shown form reaches a name with a line break
      {"x\ny.txt", "x\ny.txt"},       // as formed
      {"a?b", std::nullopt},          // two entries show alike
      {"a\tb", "a\tb"},               // as formed it is still found
      {"caf?.mp4", "caf\xe9.mp4"},     // the shown form reaches a name that is not UTF-8
      {"rlo-?gpm.exe", "rlo-\xe2\x80\xaegpm.exe"},  // and one with a direction override
      {"plain", "plain"},
      {"missing", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::entryNamedAs(dir.path(), c.name), c.entry) << c.name;
  // A name that exists as formed wins over one that only looks alike.
  writeFile(dir / "a?b", "q");
  EXPECT_EQ(fs::entryNamedAs(dir.path(), "a?b"), "a?b");
}

// A folder unchanged for a while is indexed once; an entry added, renamed or removed later is
// still seen by the next look-up.
TEST(EntryNames, LookUpsInASettledFolderSeeLaterChanges) {
  TempDir dir;
  writeFile(dir / kDecomposed, "d");
  auto age = [&] {
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), old, 0), 0);
  };
  age();
  EXPECT_EQ(fs::entryNamedAs(dir.path(), kComposed), kDecomposed);
  EXPECT_EQ(fs::entryNamedAs(dir.path(), "x?y"), std::nullopt);
  writeFile(dir / "x\ty", "t");  // the folder's time moves on
  EXPECT_EQ(fs::entryNamedAs(dir.path(), "x?y"), "x\ty");
  age();
  EXPECT_EQ(fs::entryNamedAs(dir.path(), "x?y"), "x\ty");
  stdfs::rename(dir / kDecomposed, dir / "Other");
  EXPECT_EQ(fs::entryNamedAs(dir.path(), kComposed), std::nullopt);
  writeFile(dir / "x\ry", "r");
  EXPECT_EQ(fs::entryNamedAs(dir.path(), "x?y"), std::nullopt);  // now two look alike
}

TEST(ConfinedPaths, LinksAreFollowedAndThoseLeadingOutRefused) {
  TempDir root, outside;
  const std::string home = root.path() + "/home";
  stdfs::create_directories(home + "/sub");
  writeFile(home + "/sub/in.txt", "in");
  writeFile(outside / "secret.txt", "secret");
  stdfs::create_symlink(outside / "secret.txt", home + "/out_file");
  stdfs::create_directory_symlink(outside.path(), home + "/out_dir");
  stdfs::create_symlink(outside / "missing", home + "/dangling_out");
  stdfs::create_symlink(home + "/sub/missing", home + "/dangling_in");
  stdfs::create_symlink("sub/in.txt", home + "/relative_in");
  stdfs::create_symlink("../home/sub", home + "/up_and_in");
  stdfs::create_symlink("../..", home + "/sub/up_out");
  stdfs::create_symlink("loop_b", home + "/loop_a");
  stdfs::create_symlink("loop_a", home + "/loop_b");
  const struct {
    std::string path;
    std::optional<std::string> inside;
  } cases[] = {
      {home + "/sub/in.txt", home + "/sub/in.txt"},
      {home + "/relative_in", home + "/sub/in.txt"},
      {home + "/up_and_in/in.txt", home + "/sub/in.txt"},
      {home + "/dangling_in", home + "/sub/missing"},
      {home + "/new/deeper", home + "/new/deeper"},  // a missing tail is taken as written
      {home, home},
      {home + "/out_file", std::nullopt},
      {home + "/out_dir/secret.txt", std::nullopt},
      {home + "/out_dir/new.txt", std::nullopt},
      {home + "/dangling_out", std::nullopt},  // leads out although its target is missing
      {home + "/sub/up_out", std::nullopt},
      {home + "/sub/up_out/home/sub", home + "/sub"},  // out and back in
      {home + "/..", std::nullopt},
      {home + "/loop_a", std::nullopt},
      {"relative/path", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fs::host::resolvedInside(c.path, home), c.inside) << c.path;
  EXPECT_FALSE(fs::host::liesWithin(home + "x", home));
  EXPECT_TRUE(fs::host::liesWithin("/anything", "/"));

  // Opening follows the same rule.
  int fd = fs::host::openInside(home + "/relative_in", home, O_RDONLY);
  ASSERT_GE(fd, 0);
  char byte = 0;
  EXPECT_EQ(::read(fd, &byte, 1), 1);
  EXPECT_EQ(byte, 'i');
  ::close(fd);
  errno = 0;
  EXPECT_EQ(fs::host::openInside(home + "/out_file", home, O_RDONLY), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(fs::host::openInside(home + "/out_dir/secret.txt", home, O_RDONLY), -1);
}

}  // namespace
