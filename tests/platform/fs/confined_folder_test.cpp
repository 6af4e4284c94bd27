// Entries reached through descriptors beneath a held folder: no link followed on the way once a
// path was checked, links inside followed only by the check, and removals that never enter a
// link.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/confined_folder.h"
#include "platform/fs/confined_paths.h"
#include "platform/fs/file_manager.h"
#include "support/paths.h"

namespace {

namespace host = velk::platform::fs::host;
using velk::platform::fs::Fd;
namespace stdfs = std::filesystem;
using velk::test::readFile;
using velk::test::TempDir;
using velk::test::writeFile;

struct Tree {
  TempDir home, outside;
  Tree() {
    stdfs::create_directories(home / "a/b");
    writeFile(home / "a/b/f.txt", "inside");
    stdfs::create_directory_symlink(home / "a", home / "link_in");
    stdfs::create_symlink(home / "a/b/f.txt", home / "file_link_in");
    writeFile(outside / "secret.txt", "secret");
    stdfs::create_directory_symlink(outside.path(), home / "out");
  }
};

// Both ways of opening beneath a folder refuse every link on the way and every step out, so a
// folder swapped for a link after a check makes the open fail.
TEST(ConfinedFolder, OpeningBeneathFollowsNoLinkAndNeverLeaves) {
  Tree t;
  const Fd home(::open(t.home.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(home.isOpen());
  struct Case {
    std::string relative;
    int flags;
    bool opens;
  } cases[] = {
      {"", O_PATH | O_DIRECTORY, true},
      {"a/b/f.txt", O_RDONLY, true},
      {"a/b", O_RDONLY | O_DIRECTORY, true},
      {"link_in/b/f.txt", O_RDONLY, false},  // a link on the way, even one that stays inside
      {"file_link_in", O_RDONLY, false},     // a final link
      {"file_link_in", O_PATH, false},       // a final link, also where O_PATH would take it as itself
      {"out/secret.txt", O_RDONLY, false},
      {"out", O_PATH | O_DIRECTORY, false},
      {"../" + stdfs::path(t.home.path()).filename().string() + "/a/b/f.txt", O_RDONLY, false},
      {"a/missing", O_RDONLY, false},
  };
  for (auto open : {&host::openBeneath, &host::openBeneathByWalk}) {
    for (const Case& c : cases) {
      const Fd fd(open(home.get(), c.relative, c.flags));
      EXPECT_EQ(fd.isOpen(), c.opens) << c.relative << (open == &host::openBeneath ? "" : " (walk)");
    }
  }
}

// An entry is held through its folder: links on the way that stay inside are followed by the
// check, a final link is the entry itself, links out are refused, and missing folders are made
// beneath the held folder only.
TEST(ConfinedFolder, EntriesAreHeldThroughTheirCheckedFolder) {
  Tree t;
  const host::ConfinedFolder folder(host::resolvedFolder(t.home.path()));
  struct stat st {};

  auto through_link = folder.entry(t.home / "link_in/b/f.txt");
  ASSERT_TRUE(through_link);
  EXPECT_EQ(through_link->name, "f.txt");
  EXPECT_EQ(through_link->path, folder.path() + "/a/b/f.txt");
  EXPECT_EQ(::fstatat(through_link->folder.get(), "f.txt", &st, AT_SYMLINK_NOFOLLOW), 0);

  auto final_link = folder.entry(t.home / "file_link_in");
  ASSERT_TRUE(final_link);
  ASSERT_EQ(::fstatat(final_link->folder.get(), final_link->name.c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  for (const std::string& refused : {t.home / "out/secret.txt", t.home.path(), t.home / "..", t.outside / "x"}) {
    errno = 0;
    EXPECT_FALSE(folder.entry(refused, true)) << refused;
    EXPECT_EQ(errno, EACCES) << refused;
  }
  EXPECT_FALSE(stdfs::exists(t.outside / "x"));

  EXPECT_FALSE(folder.entry(t.home / "new/deeper/leaf"));
  auto made = folder.entry(t.home / "new/deeper/leaf", true);
  ASSERT_TRUE(made);
  EXPECT_TRUE(stdfs::is_directory(t.home / "new/deeper"));
  EXPECT_EQ(::mkdirat(made->folder.get(), made->name.c_str(), 0755), 0);
  EXPECT_TRUE(stdfs::is_directory(t.home / "new/deeper/leaf"));

  // What a path names is opened with the final link followed while it stays inside.
  const Fd file(folder.open(t.home / "file_link_in", O_RDONLY));
  ASSERT_TRUE(file.isOpen());
  char bytes[6] = {};
  EXPECT_EQ(::read(file.get(), bytes, sizeof bytes), 6);
  errno = 0;
  EXPECT_EQ(folder.open(t.home / "out/secret.txt", O_RDONLY), -1);
  EXPECT_EQ(errno, EACCES);
}

// A folder is removed with what it holds; links inside it go as links, whatever they lead to.
TEST(ConfinedFolder, RemovalNeverEntersALink) {
  Tree t;
  stdfs::create_directories(t.home / "gone/deep");
  writeFile(t.home / "gone/deep/x", "x");
  stdfs::create_directory_symlink(t.outside.path(), t.home / "gone/deep/out");
  stdfs::create_symlink(t.outside / "secret.txt", t.home / "gone/secret_link");
  const Fd home(::open(t.home.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::error_code ec;
  EXPECT_TRUE(host::removeItemAt(home.get(), "gone", ec)) << ec.message();
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(t.home / "gone")));
  EXPECT_EQ(readFile(t.outside / "secret.txt"), "secret");
  EXPECT_FALSE(host::removeItemAt(home.get(), "gone", ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

  // Moves through held folders never replace an entry.
  writeFile(t.home / "m.txt", "m");
  EXPECT_FALSE(host::moveItemAt(home.get(), "m.txt", home.get(), "file_link_in", ec));
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_TRUE(host::moveItemAt(home.get(), "m.txt", home.get(), "n.txt", ec)) << ec.message();
  EXPECT_EQ(readFile(t.home / "n.txt"), "m");
}

}  // namespace
