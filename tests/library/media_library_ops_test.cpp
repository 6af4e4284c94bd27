/*
 * Covers MediaFactory's work on the media home inside a scoped device root. Moves and copies of
 * files and folders carry folder passwords kept in user defaults, also across file systems.
 * createDirectory rescans and notifies its delegate. saveMediaInfos merges the used items' lines
 * into the "record" plist, and favourite streams are saved scrambled in "savedstream". Unreadable
 * record or favourites files are moved aside or kept, and the first scan clears temporary files of
 * interrupted saves. The fixture maps device paths to host paths, reads back stored lines and
 * registers items in the used list that saves walk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "app/data_helper.h"
#include "library/library_test_hub.h"
#include "library/media_item.h"
#include "platform/core/log.h"
#include "platform/defaults/user_defaults.h"
#include "platform/fs/file_manager.h"
#include "platform/plist/plist.h"
#include "support/descriptor_limit.h"
#include "support/paths.h"

namespace {

using velk::DataHelper;
using velk::MediaFactory;
using velk::MediaItem;
using velk::platform::defaults::UserDefaults;
namespace stdfs = std::filesystem;

class MediaLibraryOps : public ::testing::Test {
 protected:
  std::string host(const std::string& device_path) { return root_.host(device_path); }
  void file(const std::string& device_path, const std::string& bytes = "x") {
    ASSERT_TRUE(velk::test::writeFile(host(device_path), bytes));
  }
  // An unparsable record file, or one that is not a string array, reads as no lines.
  std::vector<std::string> storedLines() {
    auto root = velk::platform::plist::parse(velk::test::readFile(host("/var/mobile/Media/record")));
    if (!root) return {};
    return velk::platform::plist::fromStringArray(*root).value_or(std::vector<std::string>{});
  }
  // Items join the factory's used list, the one saveMediaInfos and saveAllMedia write lines from;
  // sp_item sets the kind.
  std::shared_ptr<MediaItem> used(const std::string& path, int sp_item = 0) {
    auto item = std::make_shared<MediaItem>();
    item->setMediaPath(path);
    item->setSpItem(sp_item);
    hub_.factory.usedMediaItems()->push_back(item);
    return item;
  }

  velk::test::ScopedDeviceRoot root_;
  velk::test::TestHub hub_;
};

TEST_F(MediaLibraryOps, MovesAndCopies) {
  file("/var/mobile/Media/a.mkv", "new");
  file("/var/mobile/Media/Movies/a.mkv", "old");
  file("/var/mobile/Media/b.mkv", "b");
  file("/var/mobile/Media/Show/Season/e1.mkv", "e1");
  velk::setLogEnabled(false);
  MediaFactory& f = hub_.factory;

  // A clash leaves both files where they were.
  EXPECT_FALSE(f.moveFile("/var/mobile/Media/a.mkv", "/var/mobile/Media/Movies", true));
  EXPECT_EQ(velk::test::readFile(host("/var/mobile/Media/a.mkv")), "new");
  EXPECT_EQ(velk::test::readFile(host("/var/mobile/Media/Movies/a.mkv")), "old");
  // A folder never goes into itself or its own child.
  EXPECT_FALSE(f.moveFile("/var/mobile/Media/Show", "/var/mobile/Media/Show/Season", true));
  EXPECT_FALSE(f.moveFile("/var/mobile/Media/Show", "/var/mobile/Media/Show", true));
  EXPECT_TRUE(stdfs::exists(host("/var/mobile/Media/Show/Season/e1.mkv")));
  // A plain move, and a copy that keeps its source.
  EXPECT_TRUE(f.moveFile("/var/mobile/Media/b.mkv", "/var/mobile/Media/Movies", true));
  EXPECT_FALSE(stdfs::exists(host("/var/mobile/Media/b.mkv")));
  EXPECT_EQ(velk::test::readFile(host("/var/mobile/Media/Movies/b.mkv")), "b");
  EXPECT_TRUE(f.moveFile("/var/mobile/Media/Show", "/var/mobile/Media/Movies", false));
  EXPECT_TRUE(stdfs::exists(host("/var/mobile/Media/Show/Season/e1.mkv")));
  EXPECT_TRUE(stdfs::exists(host("/var/mobile/Media/Movies/Show/Season/e1.mkv")));
  velk::setLogEnabled(true);
}

TEST_F(MediaLibraryOps, MovingAProtectedFolderCarriesItsPasswords) {
  file("/var/mobile/Media/Private/Inner/x.mkv");
  stdfs::create_directories(host("/var/mobile/Media/Movies"));
  stdfs::create_directories(host("/var/mobile/Media/PrivateX"));
  auto protect = [](const std::string& path, const std::string& pw) {
    MediaItem item;
    item.setMediaPath(path);
    item.setPassword(pw);
  };
  // Each password is stored under its folder's path. PrivateX shares the "Private" prefix without
  // lying inside Private.
  protect("/var/mobile/Media/Private", "outer");
  protect("/var/mobile/Media/Private/Inner", "inner");
  protect("/var/mobile/Media/PrivateX", "other");

  ASSERT_TRUE(hub_.factory.moveFile("/var/mobile/Media/Private", "/var/mobile/Media/Movies", true));
  UserDefaults file(UserDefaults::standardDevicePath());
  // Keys under the moved folder are rewritten to the new paths, nested ones included, and the old
  // keys are removed. PrivateX, outside the moved folder despite the shared prefix, keeps its key.
  EXPECT_EQ(file.stringForKey("/var/mobile/Media/Movies/Private"), "outer");
  EXPECT_EQ(file.stringForKey("/var/mobile/Media/Movies/Private/Inner"), "inner");
  EXPECT_FALSE(file.hasKey("/var/mobile/Media/Private"));
  EXPECT_FALSE(file.hasKey("/var/mobile/Media/Private/Inner"));
  EXPECT_EQ(file.stringForKey("/var/mobile/Media/PrivateX"), "other");
}

TEST_F(MediaLibraryOps, MovesAcrossFileSystems) {
  struct stat a, b;
  // The test runs only when /dev/shm and the device root are on different devices, since only then
  // can the move not be a single rename; otherwise it is skipped.
  if (::stat("/dev/shm", &b) != 0 || ::stat(root_.root().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "/dev/shm is missing or on the same file system as the device root";
  char tmpl[] = "/dev/shm/velk-library-test-XXXXXX";
  ASSERT_TRUE(::mkdtemp(tmpl));
  const std::string shm = tmpl;
  stdfs::create_directories(host("/var/mobile/Media/Movies"));
  // A link inside the media home points to the temporary folder, so the source's device path lies
  // on the other file system.
  stdfs::create_directory_symlink(shm, host("/var/mobile/Media/shm"));
  ASSERT_TRUE(velk::test::writeFile(shm + "/Show/e1.mkv", std::string(100000, 'e')));
  MediaItem show;
  show.setMediaPath("/var/mobile/Media/shm/Show");
  show.setPassword("pw");

  EXPECT_TRUE(hub_.factory.moveFile("/var/mobile/Media/shm/Show", "/var/mobile/Media/Movies", true));
  EXPECT_EQ(velk::test::readFile(host("/var/mobile/Media/Movies/Show/e1.mkv")),
            std::string(100000, 'e'));
  EXPECT_FALSE(stdfs::exists(shm + "/Show"));
  // The password follows the folder here too, now under the destination path.
  EXPECT_EQ(UserDefaults::standard()->stringForKey("/var/mobile/Media/Movies/Show"), "pw");
  std::error_code ec;
  // Removal ignores errors, since the moved folder has already left this directory.
  stdfs::remove_all(shm, ec);
}

// Receiver counts MediaDataUpdated calls: 1 comes from the scan, 2 and 3 from the two
// createDirectory calls, the second for a folder that already exists.
TEST_F(MediaLibraryOps, CreateDirectoryRescansEvenWhenItExists) {
  struct Receiver : velk::MediaFactoryDelegate {
    void MediaDataUpdated() override { ++updates; }
    int updates = 0;
  } receiver;
  hub_.factory.setMfDel(&receiver);
  hub_.factory.initMedias(0, std::nullopt);
  hub_.factory.createDirectory("New");
  EXPECT_TRUE(stdfs::is_directory(host("/var/mobile/Media/New")));
  hub_.factory.createDirectory("New");
  EXPECT_EQ(receiver.updates, 3);
  ASSERT_EQ(hub_.factory.mediaItems().size(), 1u);
  EXPECT_EQ(hub_.factory.mediaItems()[0]->itemName(), "New");
  file("/var/mobile/Media/plain");
  // With a plain file named "plain" in the way, no folder is made and no update is sent, so the
  // count stays at 3.
  hub_.factory.createDirectory("plain");  // a file is in the way: nothing happens
  EXPECT_EQ(receiver.updates, 3);
}

// Lines with fewer than 9 fields are kept as they are. Both stored lines keyed to a.mkv, including
// one with 18 fields, give way to a's single new line, which goes after the kept lines. The folder
// is saved too; the stream is not.
TEST_F(MediaLibraryOps, SavingReplacesEveryLineOfAKeyAndKeepsShortLines) {
  const std::string other = "1,1,1,1,1,1,1,1,varmobileMediaother.mkv,,,Auto,-1,-1,-1,0,0.000000";
  ASSERT_TRUE(DataHelper::saveMediaInfo({
      "junk",  // fewer than 9 fields: kept, and the save goes on
      "0,0,5,100,1,1,0,0,varmobileMediaa.mkv,,,Auto,-1,-1,-1,0,0.000000",
      other,
      "0,0,6,100,1,1,0,0,varmobileMediaa.mkv,,,Auto,-1,-1,-1,0,0.000000,and more",
  }));
  // No scan yet: the save must load the file first, not write an empty list over it.
  auto a = used("/var/mobile/Media/a.mkv");
  a->setCurrentTime(50);
  a->setTotalTime(100);
  used("/var/mobile/Media/Folder", MediaItem::kFolder);
  used("stream://x", MediaItem::kStream);  // kind 3 is not saved
  DataHelper::saveAllMedia();
  EXPECT_EQ(storedLines(), (std::vector<std::string>{
                               "junk", other, a->getInfoString(),
                               "0,0,0,0,0,0,0,0,varmobileMediaFolder,,,,0,0,0,0,0.000000"}));

  // Two records with one key ("/a/bc.mp4" and "/ab/c.mp4"): the later one's line stands.
  hub_.factory.usedMediaItems()->clear();
  auto first = used("/a/bc.mp4");
  first->setCurrentTime(1);
  auto second = used("/ab/c.mp4");
  second->setCurrentTime(2);
  hub_.factory.saveMediaInfos();
  auto lines = storedLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), second->getInfoString());
}

TEST_F(MediaLibraryOps, AnUnreadableRecordFileIsMovedAsideBeforeTheNextSave) {
  velk::setLogEnabled(false);
  file("/var/mobile/Media/record", "<plist><array><string>cut in the midd");
  // The cut-off plist reads as no lines.
  hub_.factory.initMedias(0, std::nullopt);
  EXPECT_TRUE(hub_.factory.mediaInfos().empty());
  used("/var/mobile/Media/a.mkv");
  hub_.factory.saveMediaInfos();
  std::error_code ec;
  auto names = velk::platform::fs::contentsOfDirectory("/var/mobile/Media", ec);
  // The save moved the unreadable file aside under a new name with its bytes intact and wrote a
  // fresh record of one line; the test expects the moved copy first in the listing.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(velk::test::readFile(host("/var/mobile/Media/" + names[0])),
            "<plist><array><string>cut in the midd");
  EXPECT_EQ(storedLines().size(), 1u);
  velk::setLogEnabled(true);
}

// Names and addresses hold XML-special characters and raw bytes. On disk each address is scrambled
// while the name stays its key.
TEST_F(MediaLibraryOps, FavouriteStreamsRoundTripScrambled) {
  const std::map<std::string, std::string> streams = {
      {"News &<> \"24\"", "http://tv.example.com/live.m3u8#forsys"},
      {"\xe5\xa5\xbd Radio \xc3\xa9t\xc3\xa9", "rtmp://radio.example.com/app/stream"},
      {"Odd bytes", std::string("mms://h/\x1b\x01\xff\xc3\xa9")},
  };
  hub_.factory.initMedias(0, std::nullopt);
  EXPECT_TRUE(hub_.factory.savedStreams().empty());
  hub_.factory.savedStreams() = streams;
  hub_.factory.saveFavedStreamToFile();
  EXPECT_EQ(hub_.factory.savedStreams(), streams);  // unscrambled in memory

  const std::string raw = velk::test::readFile(host("/var/mobile/Media/savedstream"));
  EXPECT_EQ(raw.find("tv.example.com"), std::string::npos);
  EXPECT_EQ(raw.find("forsys"), std::string::npos);
  EXPECT_EQ(raw.find("radio.example.com"), std::string::npos);
  auto parsed = velk::platform::plist::parse(raw);
  ASSERT_TRUE(parsed);
  const auto* news = parsed->find("News &<> \"24\"");
  ASSERT_TRUE(news);
  EXPECT_EQ(news->text, MediaFactory::scrambleAddress("http://tv.example.com/live.m3u8#forsys"));

  MediaFactory fresh;  // every scan reads the file again
  fresh.initMedias(0, std::nullopt);
  EXPECT_EQ(fresh.savedStreams(), streams);
  // scrambleAddress is its own inverse: applied twice it gives the address back.
  EXPECT_EQ(MediaFactory::scrambleAddress(MediaFactory::scrambleAddress(streams.begin()->second)),
            streams.begin()->second);

  velk::setLogEnabled(false);
  // A savedstream file that is not a dictionary reads as no favourites.
  file("/var/mobile/Media/savedstream", "<plist><array/></plist>");  // not a dictionary
  fresh.initMedias(0, std::nullopt);
  EXPECT_TRUE(fresh.savedStreams().empty());
  velk::setLogEnabled(true);
}

// A "record" or "savedstream" that cannot be read (a transient EMFILE, a folder the user made
// under that name) is kept as it stands and not written over; once a later read works, its content
// is merged with what this run saved.
TEST_F(MediaLibraryOps, RecordAndFavouritesThatCannotBeReadAreKept) {
  // While no descriptor is free, neither file can be read, so the factory keeps neither in memory
  // and writes neither. Once reads work again, the record save reads the old line first and
  // appends a's, and the favourites save keeps Old beside New. Unlike the cut-off record above,
  // nothing is moved aside: the directory holds only the two files.
  velk::setLogEnabled(false);
  const std::string old_line = "640,480,30,600,1,1,0,0,varmobileMediaold.mkv,,,Auto,-1,-1,-1,0,0.000000";
  ASSERT_TRUE(DataHelper::saveMediaInfo({old_line}));
  hub_.factory.savedStreams() = {{"Old", "http://old.example.com/"}};
  hub_.factory.saveFavedStreamToFile();
  MediaFactory& f = hub_.factory;
  {
    // Reads inside this scope fail for lack of free descriptors.
    velk::test::ScopedNoFreeDescriptors no_fds;
    ASSERT_TRUE(no_fds.active());
    f.readFavedStreamFromFile();
    f.saveMediaInfos();  // first read of the records fails, and nothing is written
  }
  EXPECT_TRUE(f.savedStreams().empty());
  EXPECT_TRUE(f.mediaInfos().empty());
  auto a = used("/var/mobile/Media/a.mkv");
  f.saveMediaInfos();
  EXPECT_EQ(storedLines(), (std::vector<std::string>{old_line, a->getInfoString()}));
  f.savedStreams()["New"] = "http://new.example.com/";
  f.saveFavedStreamToFile();
  MediaFactory fresh;
  fresh.readFavedStreamFromFile();
  EXPECT_EQ(fresh.savedStreams(), (std::map<std::string, std::string>{
                                      {"New", "http://new.example.com/"},
                                      {"Old", "http://old.example.com/"}}));
  std::error_code ec;
  EXPECT_EQ(velk::platform::fs::contentsOfDirectory("/var/mobile/Media", ec),
            (std::vector<std::string>{"record", "savedstream"}));

  // Folders of those names made by the user are listed as folders and never renamed.
  velk::test::ScopedDeviceRoot other;
  // The second part makes another device root and hub, then lays down user folders named "record"
  // and "savedstream" holding files of their own.
  velk::test::TestHub hub;
  file("/var/mobile/Media/record/mine.mkv");
  file("/var/mobile/Media/savedstream/notes.txt");
  hub.factory.initMedias(0, std::nullopt);
  used("/var/mobile/Media/b.mkv");
  hub.factory.saveMediaInfos();
  hub.factory.savedStreams()["X"] = "http://x/";
  hub.factory.saveFavedStreamToFile();
  EXPECT_EQ(velk::platform::fs::contentsOfDirectory("/var/mobile/Media", ec),
            (std::vector<std::string>{"record", "savedstream"}));
  EXPECT_EQ(velk::test::readFile(host("/var/mobile/Media/record/mine.mkv")), "x");
  EXPECT_EQ(velk::test::readFile(host("/var/mobile/Media/savedstream/notes.txt")), "x");
  // The two user folders are listed as media items.
  ASSERT_EQ(hub.factory.mediaItems().size(), 2u);
  velk::setLogEnabled(true);
}

// The first scan removes the temporary files that killed saves of "record" and "savedstream"
// left in the media home, and nothing else.
TEST_F(MediaLibraryOps, FirstScanRemovesTemporaryFilesOfKilledSaves) {
  // Only names of the form ".record.tmp-" or ".savedstream.tmp-" plus six characters are removed.
  // A five-character suffix, ".records" and a name without the leading dot all stay.
  velk::setLogEnabled(false);
  for (const char* name : {".record.tmp-a1B2c3", ".savedstream.tmp-Zz9Yy8", ".record.tmp-a1B2c",
                           ".records.tmp-a1B2c3", "record.tmp-a1B2c3"})
    file(std::string("/var/mobile/Media/") + name);
  hub_.factory.initMedias(0, std::nullopt);
  std::error_code ec;
  EXPECT_EQ(velk::platform::fs::contentsOfDirectory("/var/mobile/Media", ec),
            (std::vector<std::string>{".record.tmp-a1B2c", ".records.tmp-a1B2c3",
                                      "record.tmp-a1B2c3"}));
  velk::setLogEnabled(true);
}

}  // namespace
