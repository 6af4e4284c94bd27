// Names of folder entries (plain, usable for new entries, shown on one line, found again from
// their shown form) and the check that a path stays inside a folder once its links are followed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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
  EXPECT_NE(std::string(fs::newEntryNameFaultText(F::ControlCharacter)).find("control characters"),
            std::string::npos);
}

TEST(EntryNames, ShownFormsStayOnOneLine) {
  const std::string forged = "x.txt\n-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4";
  EXPECT_EQ(fs::printableEntryName(forged), "x.txt?-rw-r--r-- 1 ftp ftp 999999999 Jan 01 00:00 FORGED.mp4");
  EXPECT_EQ(fs::printableEntryName("a\r\t\x1b\x7f" "b"), "a????b");
  EXPECT_EQ(fs::listedEntryName(kDecomposed), kComposed);
  EXPECT_EQ(fs::listedEntryName("Cafe\xcc\x81\n"), "Caf\xc3\xa9?");
  // Bytes that are not UTF-8 stay as they are, control characters still shown as "?".
  EXPECT_EQ(fs::listedEntryName("\xff\xfe\t"), "\xff\xfe?");
  EXPECT_EQ(fs::listedEntryName("plain.mp4"), "plain.mp4");
}

TEST(EntryNames, ShownNameFindsItsEntry) {
  TempDir dir;
  writeFile(dir / kDecomposed, "d");
  writeFile(dir / "x\ny.txt", "lf");
  writeFile(dir / "a\tb", "tab");
  writeFile(dir / "a\rb", "cr");  // shows as "a?b" too: neither is picked
  writeFile(dir / "plain", "p");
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
