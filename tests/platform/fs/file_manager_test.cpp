/*
 * Runs the host file operations against real temporary folders and checks the results with
 * std::filesystem and the readFile/writeFile helpers. It covers listing order, device paths mapped
 * under a scoped root, making missing parents, moves and copies that refuse to replace or enter
 * themselves, moves between file systems, atomic writes, bounded reads and moving a file aside.
 * Each test builds its own TempDir or device root, so no state passes between tests. The
 * cross-device tests need /dev/shm on a file system other than the temporary folder's, and are
 * skipped otherwise.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/file_manager.h"
#include "support/paths.h"

namespace {

namespace fs = velk::platform::fs;
namespace stdfs = std::filesystem;
using velk::test::readFile;
using velk::test::TempDir;
using velk::test::writeFile;

// Lists through host::contentsOfDirectory and drops the error code, so a failed listing also reads
// as empty; tests use it to check which entries are left behind.
std::vector<std::string> names(const std::string& dir) {
  std::error_code ec;
  return fs::host::contentsOfDirectory(dir, ec);
}

// The expected order is by raw byte value: ".hidden" (0x2e) comes first, "10" sorts before "9"
// because '1' < '9', capitals come before "_" (0x5f), which comes before lowercase, and "\xc3\xa9"
// (lead byte 0xc3) comes before "\xff".
TEST(FileManager, ListsByByteValue) {
  TempDir dir;
  for (const char* n : {"b", "B", "a", "\xc3\xa9", "_", "A.mkv", "\xff", ".hidden", "10", "9"})
    ASSERT_TRUE(writeFile(dir / n, "x"));
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{".hidden", "10", "9", "A.mkv", "B", "_",
                                                          "a", "b", "\xc3\xa9", "\xff"}));
  std::error_code ec;
  // A missing folder gives an empty list and also sets ec, so callers can tell it apart from an
  // empty folder.
  EXPECT_TRUE(fs::host::contentsOfDirectory(dir / "missing", ec).empty());
  EXPECT_TRUE(ec);
}

TEST(FileManager, DevicePathsMapUnderTheRoot) {
  // Device paths such as "/var/mobile/Media" resolve under root.root() for as long as this object
  // lives.
  velk::test::ScopedDeviceRoot root;
  std::error_code ec;
  ASSERT_TRUE(fs::createDirectory("/var/mobile/Media/Movies", true, ec)) << ec.message();
  EXPECT_TRUE(fs::createDirectory("/var/mobile/Media/Movies", true, ec));  // exists: fine
  // With the second argument false, a folder that already exists counts as a failure.
  EXPECT_FALSE(fs::createDirectory("/var/mobile/Media/Movies", false, ec));
  bool dir = false;
  EXPECT_TRUE(stdfs::is_directory(root.root() + "/var/mobile/Media/Movies"));
  // The out pointer reports whether the existing item is a folder.
  EXPECT_TRUE(fs::fileExists("/var/mobile/Media", &dir));
  EXPECT_TRUE(dir);
  ASSERT_TRUE(writeFile(root.root() + "/var/mobile/Media/a.mkv", "12345"));
  auto attributes = fs::attributesOfItem("/var/mobile/Media/a.mkv");
  ASSERT_TRUE(attributes);
  EXPECT_FALSE(attributes->is_directory);
  EXPECT_EQ(attributes->size_bytes, 5);
  // Only names are returned, in byte order: 'M' (0x4d) sorts before 'a'.
  EXPECT_EQ(fs::contentsOfDirectory("/var/mobile/Media", ec),
            (std::vector<std::string>{"Movies", "a.mkv"}));
}

// Missing parents are made one level at a time below what exists (links to folders followed); a
// file in the way stops it with an error.
TEST(FileManager, CreatesMissingParentsAndStopsAtAFile) {
  TempDir dir;
  std::error_code ec;
  ASSERT_TRUE(writeFile(dir / "file", "x"));
  stdfs::create_directory(dir / "real");
  stdfs::create_directory_symlink(dir / "real", dir / "link");

  // Doubled slashes, "." and a trailing slash are tolerated while making a/b/c.
  EXPECT_TRUE(fs::host::createDirectory(dir / "a/b//./c/", true, ec)) << ec.message();
  EXPECT_TRUE(stdfs::is_directory(dir / "a/b/c"));
  // The missing levels are made inside the link's target, and the link itself stays a link.
  EXPECT_TRUE(fs::host::createDirectory(dir / "link/x/y", true, ec)) << ec.message();
  EXPECT_TRUE(stdfs::is_directory(dir / "real/x/y"));
  EXPECT_TRUE(stdfs::is_symlink(dir / "link"));
  // Each case is blocked: the file itself, a path below it, and a path that climbs back to it
  // through "..". All three must report not_a_directory.
  for (const char* blocked : {"file", "file/sub", "a/b/c/../../../file/sub"}) {
    EXPECT_FALSE(fs::host::createDirectory(dir / blocked, true, ec)) << blocked;
    EXPECT_EQ(ec, std::errc::not_a_directory) << blocked << ": " << ec.message();
  }
  // Nothing was created below the file.
  EXPECT_FALSE(stdfs::exists(dir / "file/sub", ec));

  // 1,500 missing levels at once (the standard library's version gives up past 1,000).
  std::string deep = dir / "d";
  // "d" plus 1,499 "/d" steps makes 1,500 levels of about 3,000 bytes, kept below 4096 so the
  // whole path fits Linux's PATH_MAX.
  for (int level = 1; level < 1500; ++level) deep += "/d";
  ASSERT_LT(deep.size(), 4096u);
  EXPECT_TRUE(fs::host::createDirectory(deep, true, ec)) << ec.message();
  EXPECT_TRUE(stdfs::is_directory(deep));
  stdfs::remove_all(dir / "d", ec);
}

TEST(FileManager, MovesNeverReplaceAndNeverEnterThemselves) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "a.mkv", "new"));
  ASSERT_TRUE(writeFile(dir / "dest/a.mkv", "old"));
  ASSERT_TRUE(writeFile(dir / "tree/sub/deep/f", "f"));
  stdfs::create_directory(dir / "emptydest");
  std::error_code ec;

  // A clash leaves both files where they were (a plain rename would replace the old one).
  EXPECT_FALSE(fs::host::moveItem(dir / "a.mkv", dir / "dest/a.mkv", ec));
  // A name clash fails with file_exists and leaves both files in place.
  EXPECT_EQ(ec, std::errc::file_exists);
  EXPECT_EQ(readFile(dir / "a.mkv"), "new");
  EXPECT_EQ(readFile(dir / "dest/a.mkv"), "old");
  // Nor is an empty folder replaced by a folder.
  stdfs::create_directory(dir / "dest/tree");
  // An existing empty folder is not replaced by a folder either.
  EXPECT_FALSE(fs::host::moveItem(dir / "tree", dir / "dest/tree", ec));
  EXPECT_TRUE(stdfs::exists(dir / "tree/sub/deep/f"));

  // Into itself or below itself: refused, also through a link to a folder below it.
  EXPECT_FALSE(fs::host::moveItem(dir / "tree", dir / "tree/sub/tree", ec));
  EXPECT_FALSE(fs::host::moveItem(dir / "tree", dir / "tree/tree", ec));
  stdfs::create_directory_symlink(dir / "tree/sub", dir / "link");
  EXPECT_FALSE(fs::host::moveItem(dir / "tree", dir / "link/tree", ec));
  EXPECT_FALSE(fs::host::copyItem(dir / "tree", dir / "link/tree", ec));
  EXPECT_TRUE(stdfs::exists(dir / "tree/sub/deep/f"));

  // A plain move and a copy.
  EXPECT_TRUE(fs::host::moveItem(dir / "a.mkv", dir / "emptydest/a.mkv", ec)) << ec.message();
  EXPECT_FALSE(stdfs::exists(dir / "a.mkv"));
  EXPECT_TRUE(fs::host::copyItem(dir / "emptydest/a.mkv", dir / "copy.mkv", ec)) << ec.message();
  EXPECT_EQ(readFile(dir / "copy.mkv"), "new");
  EXPECT_EQ(readFile(dir / "emptydest/a.mkv"), "new");
  // Copying onto an existing file is refused and the old content stays.
  EXPECT_FALSE(fs::host::copyItem(dir / "copy.mkv", dir / "dest/a.mkv", ec));
  EXPECT_EQ(readFile(dir / "dest/a.mkv"), "old");
}

class CrossDeviceMove : public ::testing::Test {
 protected:
  // The move is only cross-device when /dev/shm and tmp_ report different st_dev values, so the
  // test is skipped when they match or when /dev/shm is missing.
  void SetUp() override {
    struct stat a, b;
    if (::stat("/dev/shm", &b) != 0 || ::stat(tmp_.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
      GTEST_SKIP() << "/dev/shm is missing or on the same file system as " << tmp_.path();
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable char array.
    char tmpl[] = "/dev/shm/velk-fs-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    // shm_ stays empty when SetUp skips or fails, so TearDown has nothing to remove.
    shm_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    if (!shm_.empty()) stdfs::remove_all(shm_, ec);
  }
  TempDir tmp_;
  std::string shm_;
};

TEST_F(CrossDeviceMove, CopiesTheWholeTreeThenRemovesTheSource) {
  // The tree has a nested file, a small file and a relative link, so the copy must recreate
  // folders, contents and links.
  ASSERT_TRUE(writeFile(shm_ + "/Show/s01/e1.mkv", std::string(300000, 'v')));
  ASSERT_TRUE(writeFile(shm_ + "/Show/notes.txt", "n"));
  stdfs::create_symlink("s01/e1.mkv", shm_ + "/Show/latest");
  ::chmod((shm_ + "/Show/notes.txt").c_str(), 0640);
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (shm_ + "/Show/notes.txt").c_str(), times, 0);

  std::error_code ec;
  ASSERT_TRUE(fs::host::moveItem(shm_ + "/Show", tmp_ / "Show", ec)) << ec.message();
  EXPECT_FALSE(stdfs::exists(shm_ + "/Show"));
  EXPECT_EQ(readFile(tmp_ / "Show/s01/e1.mkv"), std::string(300000, 'v'));
  // The link is copied as its relative text, not as the file it points to.
  EXPECT_EQ(stdfs::read_symlink(tmp_ / "Show/latest"), "s01/e1.mkv");
  struct stat st;
  ASSERT_EQ(::stat((tmp_ / "Show/notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  // The target folder holds only "Show", so no staging copy is left next to it.
  EXPECT_EQ(names(tmp_.path()), std::vector<std::string>{"Show"});  // no staging copy left
}

TEST_F(CrossDeviceMove, AFailedCopyKeepsTheSourceAndLeavesNothing) {
  ASSERT_TRUE(writeFile(shm_ + "/Show/a.mkv", "a"));
  // A FIFO makes the tree copy fail, which drives the failure path.
  ASSERT_EQ(::mkfifo((shm_ + "/Show/pipe").c_str(), 0600), 0);  // cannot be copied
  std::error_code ec;
  EXPECT_FALSE(fs::host::moveItem(shm_ + "/Show", tmp_ / "Show", ec));
  EXPECT_TRUE(ec);
  EXPECT_EQ(readFile(shm_ + "/Show/a.mkv"), "a");
  // The failed copy leaves nothing in the target folder, and the source is still whole.
  EXPECT_TRUE(names(tmp_.path()).empty());

  // A clash across file systems is refused before anything is copied.
  ASSERT_TRUE(writeFile(shm_ + "/b.mkv", "new"));
  ASSERT_TRUE(writeFile(tmp_ / "b.mkv", "old"));
  // The clash is caught before copying, so both files keep their contents.
  EXPECT_FALSE(fs::host::moveItem(shm_ + "/b.mkv", tmp_ / "b.mkv", ec));
  EXPECT_EQ(readFile(tmp_ / "b.mkv"), "old");
  EXPECT_EQ(readFile(shm_ + "/b.mkv"), "new");
}

TEST(FileManager, AtomicWriteReplacesWholeOrNotAtAll) {
  TempDir dir;
  std::error_code ec;
  // The 0600 mode passed here is checked on the replaced file below.
  ASSERT_TRUE(fs::host::writeFileAtomically(dir / "s.plist", "one", 0600, ec)) << ec.message();
  ASSERT_TRUE(fs::host::writeFileAtomically(dir / "s.plist", "two", 0600, ec));
  EXPECT_EQ(readFile(dir / "s.plist"), "two");
  struct stat st;
  ASSERT_EQ(::stat((dir / "s.plist").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Only the target exists, with no temporary file left next to it.
  EXPECT_EQ(names(dir.path()), std::vector<std::string>{"s.plist"});
  // The target's folder is a file: the write fails and leaves nothing behind.
  ASSERT_TRUE(writeFile(dir / "file", "x"));
  // The target's parent is a file, so the write fails.
  EXPECT_FALSE(fs::host::writeFileAtomically(dir / "file/s.plist", "three", 0600, ec));
  // A read-only folder: the old content stays, no temporary file.
  ::chmod(dir.path().c_str(), 0500);
  // Root ignores the mode bits, so the refusal is only checked when write access is really denied.
  if (::access(dir.path().c_str(), W_OK) != 0) {  // not when running as root
    EXPECT_FALSE(fs::host::writeFileAtomically(dir / "s.plist", "three", 0600, ec));
    EXPECT_EQ(readFile(dir / "s.plist"), "two");
  }
  ::chmod(dir.path().c_str(), 0700);
  // Neither failed write left a temporary file behind.
  EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"file", "s.plist"}));
}

TEST(FileManager, ReadsWholeFilesUpToALimit) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "f", "12345"));
  std::error_code ec;
  EXPECT_EQ(fs::host::readFile(dir / "f", ec), "12345");
  // The third argument is a size limit in bytes: the 5-byte file passes at 5 and fails at 4 with
  // file_too_large.
  EXPECT_EQ(fs::host::readFile(dir / "f", ec, 5), "12345");
  EXPECT_FALSE(fs::host::readFile(dir / "f", ec, 4));
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_FALSE(fs::host::readFile(dir / "missing", ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  // A folder is not read as a file.
  EXPECT_FALSE(fs::host::readFile(dir.path(), ec));
}

TEST(FileManager, MoveAsideNeverReplaces) {
  TempDir dir;
  ASSERT_TRUE(writeFile(dir / "record", "first"));
  std::error_code ec;
  // moveAside returns the new path; the original name is then free again.
  auto a = fs::host::moveAside(dir / "record", ec);
  ASSERT_TRUE(a);
  ASSERT_TRUE(writeFile(dir / "record", "second"));
  auto b = fs::host::moveAside(dir / "record", ec);
  ASSERT_TRUE(b);
  // The second move picks a different name, so the first record is not replaced.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(readFile(*a), "first");
  EXPECT_EQ(readFile(*b), "second");
  // rfind(prefix, 0) == 0 checks that the new file name starts with ".record.corrupt-".
  EXPECT_EQ(stdfs::path(*a).filename().string().rfind(".record.corrupt-", 0), 0u) << *a;
  EXPECT_FALSE(stdfs::exists(dir / "record"));
}

}  // namespace
