/*
 * Tests the media library scan. Each test builds a fake media home under a scoped device root out
 * of files of chosen sizes, folders and links. It then runs the hub factory's initMedias or
 * scanAllFolders and checks the listed names and order, each item's kind, icon, size text and
 * stored playback state, the current and parent paths, and the limits of the folder tree walk.
 * find and namesOf read results back from factory.mediaItems(), which a scan replaces.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "app/data_helper.h"
#include "library/library_test_hub.h"
#include "library/media_item.h"
#include "library/media_sort.h"
#include "platform/defaults/user_defaults.h"
#include "support/paths.h"

namespace {

using velk::DataHelper;
using velk::MediaFactory;
using velk::MediaItem;
namespace stdfs = std::filesystem;

// Counts MediaDataUpdated callbacks so a test can check that one scan reports exactly once, even
// when the folder cannot be listed.
struct CountingReceiver : velk::MediaFactoryDelegate {
  void MediaDataUpdated() override { ++updates; }
  int updates = 0;
};

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<MediaItem>>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i->itemName());
  return out;
}

void setMtime(const std::string& path, time_t seconds) {
  // The first entry is the access time and the second the modification time; both get the same
  // whole seconds.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // AT_SYMLINK_NOFOLLOW sets the time on a link itself rather than on its target.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

class MediaScan : public ::testing::Test {
 protected:
  std::string home(const std::string& name = "") {
    // Turns a device path under the media home into the host path inside the scoped root; an empty
    // name gives the home itself, with no trailing slash.
    return root_.host("/var/mobile/Media" + (name.empty() ? "" : "/" + name));
  }
  void file(const std::string& name, size_t size) {
    ASSERT_TRUE(velk::test::writeFile(home(name), std::string(size, 'x')));
  }
  std::shared_ptr<MediaItem> find(const std::string& name) {
    for (const auto& i : hub_.factory.mediaItems())
      if (i->itemName() == name) return i;
    // Records a failure but returns an empty item, so the caller's later expectations still run
    // instead of dereferencing null.
    ADD_FAILURE() << name << " not listed";
    return std::make_shared<MediaItem>();
  }

  velk::test::ScopedDeviceRoot root_;
  velk::test::TestHub hub_;
};

TEST_F(MediaScan, ListsTheMediaHome) {
  file("a.mkv", 1023);
  file("b.MP4", 1536);
  file("c.mov", 1048576);
  file("x.rmvb", 1);
  file("y.RM", 1);
  file("z.wmv", 1);
  file("song.mp3", 1);
  file("notes.SRT", 1);
  file("a.ssa", 1);
  // None of these names appear in the expected listing below, so the scan hides them; .hidden.srt
  // still shows up in stFiles.
  for (const char* hidden : {".hidden.srt", "data.sqlite", "Info.plist", "y.rsub", "tvdata",
                             "radiodata", "savedstream", ".DS_Store"})
    file(hidden, 1);
  file("Movies/one.mkv", 1);
  file("Movies/two.mkv", 1);
  stdfs::create_directories(home("Movies/Sub"));
  stdfs::create_directories(home(".config"));
  stdfs::create_directories(home("Private"));
  // The link target is relative, so it resolves inside the home; "nowhere" does not exist, so
  // "dangling" is listed as a plain 7-byte file, 7 being the length of "nowhere".
  stdfs::create_directory_symlink("Movies", home("link-to-movies"));
  stdfs::create_symlink("nowhere", home("dangling"));
  {  // a sparse 3 GiB file: no disk space used
    int fd = ::open(home("big.avi").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // 3221225472 is 3 GiB; the case table expects the size text "3.00 G" but fileSize stopping at
    // 2147483647.
    ASSERT_EQ(::ftruncate(fd, 3221225472LL), 0);
    ::close(fd);
  }
  velk::MediaItem folder;
  folder.setMediaPath("/var/mobile/Media/Private");
  folder.setPassword("1234");
  // The key "varmobileMediaa.mkv" is a.mkv's device path with the slashes removed; the end of this
  // test reads 640 back as width, 30 as current time and h264 as video info.
  ASSERT_TRUE(DataHelper::saveMediaInfo({"640,480,30,600,1,1,0,0,varmobileMediaa.mkv,aac,h264,"
                                         "Auto,-1,-1,-1,0,0.000000"}));
  CountingReceiver receiver;
  hub_.factory.setMfDel(&receiver);
  // Scanning with no path must replace this value with the home's parent, /var/mobile.
  MediaFactory::setParentPath("unchanged?");

  // No path means the media home is scanned.
  hub_.factory.initMedias(0, std::nullopt);

  EXPECT_EQ(receiver.updates, 1);
  EXPECT_EQ(MediaFactory::currentPath(), "/var/mobile/Media");
  EXPECT_EQ(MediaFactory::parentPath(), "/var/mobile");
  EXPECT_EQ(hub_.factory.preDirectory(), "/var/mobile/Media");
  EXPECT_TRUE(stdfs::is_directory(root_.host("/VelkPlayer")));
  EXPECT_TRUE(hub_.factory.usedMediaItems()->empty());
  // Sorted by name ignoring case ("sort" 0).
  EXPECT_EQ(namesOf(hub_.factory.mediaItems()),
            (std::vector<std::string>{".config", "a.mkv", "a.ssa", "b.MP4", "big.avi", "c.mov",
                                      "dangling", "link-to-movies", "Movies", "notes.SRT",
                                      "Private", "song.mp3", "x.rmvb", "y.RM", "z.wmv"}));
  // Subtitle files (.srt and .ssa in any case) are gathered by full path, hidden ones included,
  // apart from the visible listing.
  EXPECT_EQ(hub_.factory.stFiles(),
            (std::vector<std::string>{"/var/mobile/Media/.hidden.srt", "/var/mobile/Media/a.ssa",
                                      "/var/mobile/Media/notes.SRT"}));

  // sp_item is 2 for folders, including a link to one, and 0 for files; size text rounds, so 1536
  // bytes is 1.5 K, shown as "2 K".
  struct Case {
    const char* name;
    int sp_item, file_type, item_index;
    const char* icon;
    const char* size_text;
    int file_size;
  } cases[] = {
      {".config", 2, 0, 0, "Iconfolder.png", "", 0},
      {"Movies", 2, 0, 0, "Iconfolder.png", "", 0},
      {"a.mkv", 0, 10, 3, "Iconfile.png", "1023 B", 1023},
      {"a.ssa", 0, 9, 4, "Iconfile.png", "1 B", 1},
      {"b.MP4", 0, 5, 5, "Iconmp4.png", "2 K", 1536},
      {"big.avi", 0, 3, 6, "Iconavi.png", "3.00 G", 2147483647},
      {"c.mov", 0, 8, 7, "Iconmov.png", "1 M", 1048576},
      {"dangling", 0, 10, 8, "Iconfile.png", "7 B", 7},
      {"link-to-movies", 2, 0, 0, "Iconfolder.png", "", 0},
      {"notes.SRT", 0, 9, 10, "Iconfile.png", "1 B", 1},
      {"song.mp3", 0, 7, 11, "Iconmp3.png", "1 B", 1},
      {"x.rmvb", 0, 4, 12, "Iconrmvb.png", "1 B", 1},
      {"y.RM", 0, 4, 13, "Iconrmvb.png", "1 B", 1},
      {"z.wmv", 0, 6, 14, "Iconwmv.png", "1 B", 1},
  };
  for (const auto& c : cases) {
    auto item = find(c.name);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(item->spItem(), c.sp_item);
    EXPECT_EQ(item->fileType(), c.file_type);
    EXPECT_EQ(item->itemIndex(), c.item_index);
    EXPECT_EQ(item->itemImage(), c.icon);
    EXPECT_EQ(item->mediaSize(), c.size_text);
    EXPECT_EQ(item->fileSize(), c.file_size);
    EXPECT_EQ(item->mediaPath(), std::string("/var/mobile/Media/") + c.name);
    // a.mkv is skipped because its stored line overrides these defaults.
    if (c.sp_item == 0 && std::string(c.name) != "a.mkv") {
      EXPECT_EQ(item->encoding(), "Auto");
      EXPECT_EQ(item->ishw(), -1);
      EXPECT_EQ(item->audioIndex(), -1);
      EXPECT_EQ(item->subtitleIndex(), -1);
      EXPECT_EQ(item->videoIndex(), -1);
    }
  }
  // Movies holds two files and the Sub folder; the link reports the same two files through its
  // target.
  EXPECT_EQ(find("Movies")->numberOfFiles(), 2);
  EXPECT_EQ(find("Movies")->numberOfFolders(), 1);
  EXPECT_EQ(find("link-to-movies")->numberOfFiles(), 2);
  EXPECT_EQ(find("Private")->isPrivate(), 1);
  EXPECT_EQ(find("Movies")->isPrivate(), 0);
  // The stored line of a.mkv was restored (position 30 of 600).
  auto restored = find("a.mkv");
  EXPECT_EQ(restored->ishw(), 0);
  EXPECT_EQ(restored->currentTime(), 30);
  EXPECT_EQ(restored->width(), 640);
  EXPECT_EQ(restored->videoInfo(), "h264");
}

TEST_F(MediaScan, RootTmpAndApplications) {
  file("keep", 1);
  ASSERT_TRUE(velk::test::writeFile(root_.host("/tmp"), "a plain file"));
  ASSERT_TRUE(velk::test::writeFile(root_.host("/var/mobile/Applications/ABC/Maps.app/Maps"), ""));
  ASSERT_TRUE(velk::test::writeFile(root_.host("/var/mobile/Applications/ABC/Documents/d"), ""));
  ASSERT_TRUE(velk::test::writeFile(root_.host("/var/mobile/Applications/DEF/My.app.Tool.app/x"), ""));
  ASSERT_TRUE(velk::test::writeFile(root_.host("/var/mobile/Applications/GHI/Library/x"), ""));

  MediaFactory::setParentPath("/previous");
  // An explicit "/" leaves the parent path as it was; the Applications folder below sets it to
  // /var/mobile.
  hub_.factory.initMedias(0, std::string("/"));
  EXPECT_EQ(MediaFactory::currentPath(), "/");
  EXPECT_EQ(MediaFactory::parentPath(), "/previous");
  EXPECT_EQ(find("tmp")->spItem(), MediaItem::kFolder);  // "/tmp" counts as a folder

  hub_.factory.initMedias(0, std::string("/var/mobile/Applications"));
  EXPECT_EQ(MediaFactory::parentPath(), "/var/mobile");
  // Each app folder is shown by its bundle name, with only the final ".app" removed
  // ("My.app.Tool.app" gives "My.app.Tool"); GHI has no bundle and keeps its folder name.
  EXPECT_EQ(namesOf(hub_.factory.mediaItems()),
            (std::vector<std::string>{"GHI", "Maps", "My.app.Tool"}));
  // The path is the containing folder, not the bundle.
  EXPECT_EQ(find("Maps")->mediaPath(), "/var/mobile/Applications/ABC");

  // A folder that cannot be listed gives an empty list; the scan still reports.
  CountingReceiver receiver;
  hub_.factory.setMfDel(&receiver);
  hub_.factory.initMedias(0, std::string("/no/such/folder"));
  EXPECT_TRUE(hub_.factory.mediaItems().empty());
  EXPECT_EQ(receiver.updates, 1);
}

TEST_F(MediaScan, FourSortsKeepTiesInListingOrder) {
  // Listing (byte) order: A.txt B a.MKV c.txt dir e.mkv
  file("A.txt", 10);
  file("B", 0);
  file("a.MKV", 5);
  file("c.txt", 10);
  stdfs::create_directories(home("dir"));
  file("e.mkv", 0);
  // The times pair the entries up as B and c.txt at 1000, a.MKV and dir at 2000, and A.txt and
  // e.mkv at 3000, so sort 3 (by time) must keep each pair in listing order.
  setMtime(home("A.txt"), 3000);
  setMtime(home("B"), 1000);
  setMtime(home("a.MKV"), 2000);
  setMtime(home("c.txt"), 1000);
  setMtime(home("dir"), 2000);
  setMtime(home("e.mkv"), 3000);
  struct Case {
    int sort;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"a.MKV", "A.txt", "B", "c.txt", "dir", "e.mkv"}},
      {1, {"B", "dir", "e.mkv", "a.MKV", "A.txt", "c.txt"}},
      {2, {"B", "dir", "a.MKV", "e.mkv", "A.txt", "c.txt"}},
      {3, {"B", "c.txt", "a.MKV", "dir", "A.txt", "e.mkv"}},
      {7, {"A.txt", "B", "a.MKV", "c.txt", "dir", "e.mkv"}},
  };
  for (const auto& c : cases) {
    DataHelper::setSortType(c.sort);
    hub_.factory.initMedias(0, std::nullopt);
    EXPECT_EQ(namesOf(hub_.factory.mediaItems()), c.names) << "sort " << c.sort;
  }
}

TEST(MediaSort, NamesCompareIgnoringCaseBeyondAscii) {
  std::vector<std::shared_ptr<MediaItem>> items;
  for (const char* name : {"Zeta", "eclair", "\xc3\x89" "clat", "\xc3\xa9" "clair", "\xff" "raw"}) {
    items.push_back(std::make_shared<MediaItem>());
    items.back()->setItemName(name);
  }
  velk::sortMediaItems(items, 0);
  // The expected order puts the ASCII names first and orders the two prefixed names by their
  // remaining letters ("clair" before "clat"), so their prefixes compare equal ignoring case; the
  // invalid-byte name sorts last.
  EXPECT_EQ(namesOf(items), (std::vector<std::string>{"eclair", "Zeta", "\xc3\xa9" "clair",
                                                      "\xc3\x89" "clat", "\xff" "raw"}));
  // The extension is the text after the last dot with its case kept; a name without a dot gives an
  // empty string.
  EXPECT_EQ(velk::nameExtension("archive.tar.GZ"), "GZ");
  EXPECT_EQ(velk::nameExtension("noext"), "");
}

TEST_F(MediaScan, FolderTreeLimits) {
  stdfs::create_directories(home("l1/l2/l3/l4/l5/l6"));
  // The home is level 0, and the expected tree stops at level 4, so l5 and l6 are never listed.
  hub_.factory.scanAllFolders(DataHelper::getHomeDirectory(), 1);
  std::vector<std::pair<std::string, int>> tree;
  for (const auto& f : hub_.factory.folderItems()) tree.emplace_back(f->mediaPath(), f->indexLevel());
  EXPECT_EQ(tree, (std::vector<std::pair<std::string, int>>{
                      {"/var/mobile/Media", 0},
                      {"/var/mobile/Media/l1", 1},
                      {"/var/mobile/Media/l1/l2", 2},
                      {"/var/mobile/Media/l1/l2/l3", 3},
                      {"/var/mobile/Media/l1/l2/l3/l4", 4}}));
  EXPECT_EQ(hub_.factory.folderItems()[0]->itemName(), "Media");
  EXPECT_EQ(hub_.factory.folderItems()[0]->itemImage(), "Iconfolder.png");

  // The limit of 50 is tested when a folder is entered: folders f00 to f24 still get their
  // subfolder listed, later ones do not, and every top folder is listed.
  stdfs::remove_all(home("l1"));
  char name[16];
  for (int i = 0; i < 60; ++i) {
    snprintf(name, sizeof name, "f%02d", i);
    // Each top folder holds one subfolder, whose presence in the tree shows whether the walk
    // entered that folder.
    stdfs::create_directories(home(std::string(name) + "/s"));
  }
  file("f00/plain-file", 1);
  hub_.factory.scanAllFolders(DataHelper::getHomeDirectory(), 1);
  const auto& items = hub_.factory.folderItems();
  // That is the home, all 60 top folders, and the subfolders of f00 to f24 only; the plain file
  // adds nothing.
  EXPECT_EQ(items.size(), 1u + 60u + 25u);
  auto listed = [&](const std::string& path) {
    for (const auto& f : items)
      if (f->mediaPath() == path) return true;
    return false;
  };
  EXPECT_TRUE(listed("/var/mobile/Media/f24/s"));
  EXPECT_FALSE(listed("/var/mobile/Media/f25/s"));
  EXPECT_TRUE(listed("/var/mobile/Media/f59"));
}

}  // namespace
