/*
 * Covers how an item turns into one stored record line and back. getInfoString writes 17
 * comma-separated fields keyed by the path without its slashes. saveMediaInfo followed by
 * initMedias loads such lines into the hub's media library, where getInfoFromStorage looks an item
 * up. Also covered are time texts, temporary media-server items that are saved and restored, and
 * folder passwords kept in the device's user defaults. Tests touching storage make a
 * ScopedDeviceRoot before the TestHub so the library works inside the scoped root.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/data_helper.h"
#include "library/library_test_hub.h"
#include "library/media_item.h"
#include "library/record_line.h"
#include "platform/defaults/comma_locale.h"
#include "platform/defaults/user_defaults.h"
#include "support/paths.h"

namespace {

using velk::DataHelper;
using velk::MediaItem;

// Sets only the path; every other field keeps the item's defaults, which the first line below
// shows as zeros and empty texts.
std::shared_ptr<MediaItem> record(const std::string& path) {
  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(path);
  return item;
}

// Loads stored lines into the hub's media library the way a start-up does.
void loadLines(velk::test::TestHub& hub, const std::vector<std::string>& lines) {
  // Saving comes first so that the scan right after it reads these lines.
  ASSERT_TRUE(DataHelper::saveMediaInfo(lines));
  hub.factory.initMedias(0, std::nullopt);
}

TEST(MediaItem, RecordLinesAreByteExact) {
  auto item = record("/var/mobile/Media/Movies/a.mkv");
  // Field order, by the filled line below: width, height, current time, total time, video valid,
  // audio valid, can-use-default, a field left 0, the key, audio info, video info, encoding, then
  // the audio, subtitle and video indexes, ishw, and the subtitle delay with six decimals.
  EXPECT_EQ(item->getInfoString(), "0,0,0,0,0,0,0,0,varmobileMediaMoviesa.mkv,,,,0,0,0,0,0.000000");
  item->setWidth(1280);
  item->setHeight(720);
  item->setCurrentTime(61);
  item->setTotalTime(5400);
  item->setVideoValid(1);
  item->setAudioValid(1);
  item->setCanUseDefault(1);
  item->setAudioInfo("aac 44100 Hz 2 Ch");
  item->setVideoInfo("h264 25 fps 1200 Kbps");
  item->setEncoding("Auto");
  item->setAudioIndex(1);
  item->setSubtitleIndex(-2);
  item->setVideoIndex(0);
  item->setIshw(-1);
  item->setSubtitleDelay(1.5f);
  EXPECT_EQ(item->getInfoString(),
            "1280,720,61,5400,1,1,1,0,varmobileMediaMoviesa.mkv,aac 44100 Hz 2 Ch,"
            "h264 25 fps 1200 Kbps,Auto,1,-2,0,-1,1.500000");
  // A media-server item: its URL without "/" (the colons stay).
  EXPECT_EQ(record("http://192.168.1.2:8200/MediaItems/22.mkv")->storageKey(),
            "http:192.168.1.2:8200MediaItems22.mkv");
  // Texts holding "," or "%" are escaped, so the line keeps 17 fields.
  auto odd = record("/var/mobile/Media/a,b%c.mkv");
  odd->setEncoding("Korea(Windows,DOS)");
  // "," becomes %2C and "%" becomes %25. Escaping "%" too keeps a literal "%" in a text from being
  // read back as an escape.
  EXPECT_EQ(odd->getInfoString(),
            "0,0,0,0,0,0,0,0,varmobileMediaa%2Cb%25c.mkv,,,Korea(Windows%2CDOS),0,0,0,0,0.000000");
  EXPECT_EQ(velk::record_line::split(odd->getInfoString()).size(), 17u);
}

// A stored current time comes back as 0 near the end: 99 of 104 and 95 of 100 reset, while 98 of
// 104 and 94 of 100 stay, and a total of 0 also gives 0. Lines of 16 or 18 fields never match. Of
// two lines with one key the first wins (11, not 22). Both /a/bc.mp4 and /ab/c.mp4 find the line
// keyed abc.mp4, since keys drop slashes.
TEST(MediaItem, RestoreTable) {
  velk::test::ScopedDeviceRoot root;
  velk::test::TestHub hub;
  loadLines(hub, {
      "1280,720,99,104,1,1,1,0,k99,aac,h264,Greek(Dos),1,-2,0,1,1.500000",
      "0,0,98,104,1,1,0,0,k98,,,Auto,-1,-1,-1,1,0",
      "0,0,50,0,1,1,0,0,kzero,,,Auto,-1,-1,-1,1,0.000000",
      "0,0,95,100,1,1,0,0,k95,,,Auto,-1,-1,-1,1,0.000000",
      "0,0,94,100,1,1,0,0,k94,,,Auto,-1,-1,-1,1,0.000000",
      "0,0,10,100,1,1,0,0,k16,,,Auto,-1,-1,-1,1",                  // 16 fields
      "0,0,10,100,1,1,0,0,k18,,,Auto,-1,-1,-1,1,0.000000,extra",   // 18 fields
      "0,0,11,100,1,1,0,0,kfirst,,,Auto,-1,-1,-1,1,0.000000",
      "0,0,22,100,1,1,0,0,kfirst,,,Auto,-1,-1,-1,1,0.000000",
      "0,0,33,100,1,1,0,0,abc.mp4,,,Auto,-1,-1,-1,1,0.000000",
  });
  struct Case {
    const char* path;
    bool found;
    int current_time;
  } cases[] = {{"/k99", true, 0},      {"/k98", true, 98},    {"/kzero", true, 0},
               {"/k95", true, 0},      {"/k94", true, 94},    {"/k16", false, 0},
               {"/k18", false, 0},     {"/kfirst", true, 11}, {"/a/bc.mp4", true, 33},
               {"/ab/c.mp4", true, 33}, {"/missing", false, 0}};
  for (const auto& c : cases) {
    auto item = record(c.path);
    item->setVideoValid(1);
    // Set before the lookup so the checks below can see a failed lookup reset them.
    item->setSubtitleDelay(9);
    EXPECT_EQ(item->getInfoFromStorage(), c.found) << c.path;
    EXPECT_EQ(item->currentTime(), c.current_time) << c.path;
    if (!c.found) {
      EXPECT_EQ(item->videoValid(), 0) << c.path;  // cleared whether found or not
      EXPECT_EQ(item->subtitleDelay(), 0.0f) << c.path;
    }
  }
  auto full = record("/k99");
  // Set to -1 first, so reading 0 afterwards shows the lookup sets ishw itself rather than keeping
  // the old value or taking the stored 1.
  full->setIshw(-1);
  ASSERT_TRUE(full->getInfoFromStorage());
  EXPECT_EQ(full->width(), 1280);
  EXPECT_EQ(full->height(), 720);
  EXPECT_EQ(full->totalTime(), 104);
  EXPECT_EQ(full->videoValid(), 1);
  EXPECT_EQ(full->canUseDefault(), 1);
  EXPECT_EQ(full->audioInfo(), "aac");
  EXPECT_EQ(full->videoInfo(), "h264");
  EXPECT_EQ(full->encoding(), "Greek(Dos)");
  EXPECT_EQ(full->audioIndex(), 1);
  EXPECT_EQ(full->subtitleIndex(), -2);
  EXPECT_EQ(full->videoIndex(), 0);
  EXPECT_EQ(full->ishw(), 0);  // stored 1, never restored
  EXPECT_FLOAT_EQ(full->subtitleDelay(), 1.5f);
}

// Even under a locale with a comma decimal mark, the delay is written with a point, so the line
// keeps 17 fields and reads back exactly.
TEST(MediaItem, TextsWithCommasRoundTripAndNumbersIgnoreTheLocale) {
  velk::test::ScopedCommaLocale comma;  // also runs without one; then only the commas are shown
  velk::test::ScopedDeviceRoot root;
  auto saved = std::make_shared<MediaItem>();
  saved->setMediaPath("/var/mobile/Media/Show, part 1 (100%).mkv");
  saved->setEncoding("Simplified Chinese(Windows,DOS)");
  saved->setVideoInfo("h264, 25 fps");
  saved->setCurrentTime(42);
  saved->setTotalTime(4200);
  saved->setSubtitleDelay(-0.25f);
  const std::string line = saved->getInfoString();
  EXPECT_NE(line.find(",-0.250000"), std::string::npos) << line;
  {
    velk::test::TestHub hub;
    loadLines(hub, {line});
    // The saved item joins the used list under the same key as the loaded line, so two saves in a
    // row still leave one line for it.
    hub.factory.usedMediaItems()->push_back(saved);
    hub.factory.saveMediaInfos();
    hub.factory.saveMediaInfos();
    EXPECT_EQ(hub.factory.mediaInfos(), std::vector<std::string>{line});  // replaced, not appended
  }
  // A new hub, made after the first is gone, whose scan reads the record file written above.
  velk::test::TestHub hub;
  hub.factory.initMedias(0, std::nullopt);
  auto restored = record(saved->mediaPath());
  ASSERT_TRUE(restored->getInfoFromStorage());
  EXPECT_EQ(restored->encoding(), "Simplified Chinese(Windows,DOS)");
  EXPECT_EQ(restored->videoInfo(), "h264, 25 fps");
  EXPECT_EQ(restored->currentTime(), 42);
  EXPECT_FLOAT_EQ(restored->subtitleDelay(), -0.25f);
}

// Positive times show h:m:ss, with minutes unpadded once there are hours (3725 is 1:2:05);
// negative ones put a minus on every part, e.g. -75 is -1:-15.
TEST(MediaItem, TimeTexts) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {{0, "0:00"},       {65, "1:05"},       {3599, "59:59"},     {3600, "1:0:00"},
               {3725, "1:2:05"},  {36000, "10:0:00"}, {-75, "-1:-15"},     {-3599, "-59:-59"},
               {-3600, "-1:0:00"}, {-3725, "-1:-2:-5"}};
  for (const auto& c : cases) EXPECT_EQ(MediaItem::timeText(c.seconds), c.text) << c.seconds;
  MediaItem item;
  item.setTotalTime(100);
  item.setCurrentTime(175);
  // remainLength is total minus current: 100 - 175 = -75 seconds, shown as -1:-15.
  EXPECT_EQ(item.remainLength(), "-1:-15");
  EXPECT_EQ(item.currentLocation(), "2:55");
  EXPECT_EQ(item.totalLength(), "1:40");
  // Extremes a stored line can hold: the difference needs more than 32 bits.
  struct Extreme {
    int total, current;
    const char* remain;
  } extremes[] = {{INT_MIN, INT_MAX, "-1193046:-28:-15"},
                  {INT_MAX, INT_MIN, "1193046:28:15"},
                  {INT_MAX, 0, "596523:14:07"}};
  for (const auto& e : extremes) {
    // For INT_MIN - INT_MAX = -4294967295 seconds: 1193046 hours make 4294965600, leaving 1695 =
    // 28 minutes 15 seconds.
    item.setTotalTime(e.total);
    item.setCurrentTime(e.current);
    EXPECT_EQ(item.remainLength(), e.remain) << e.total << " " << e.current;
  }
  // INT_MIN itself is 596523 hours, 14 minutes and 8 seconds, each part shown negative.
  EXPECT_EQ(MediaItem::timeText(INT_MIN), "-596523:-14:-8");
}

// getTmpMediaItemWithPath names a new item by its address and adds it to the used list, so
// saveAllMedia writes its line. A second hub's scan reloads that line, and a new temporary item
// for the same address gets its times back.
TEST(MediaItem, MediaServerRecords) {
  velk::test::ScopedDeviceRoot root;
  const std::string url = "http://192.168.1.2:8200/MediaItems/22.mkv";
  {
    velk::test::TestHub hub;
    hub.factory.initMedias(0, std::nullopt);
    auto item = DataHelper::getTmpMediaItemWithPath(url);
    EXPECT_EQ(item->itemName(), url);
    EXPECT_EQ(item->mediaPath(), url);
    EXPECT_EQ(item->totalTime(), 0);
    EXPECT_EQ(item->currentTime(), 0);
    ASSERT_EQ(hub.factory.usedMediaItems()->size(), 1u);
    item->setTotalTime(1000);
    item->setCurrentTime(300);
    DataHelper::saveAllMedia();
  }
  velk::test::TestHub hub;
  hub.factory.initMedias(0, std::nullopt);
  auto again = DataHelper::getTmpMediaItemWithPath(url);
  EXPECT_EQ(again->currentTime(), 300);
  EXPECT_EQ(again->totalTime(), 1000);
  EXPECT_EQ(hub.factory.usedMediaItems()->size(), 1u);  // registered again, so it is saved again
}

// A password is stored in the device's user defaults under the folder's path, and removePassword
// deletes that key; on a folder with no password it changes nothing.
TEST(MediaItem, FolderPasswordsAreWrittenThroughBothWays) {
  velk::test::ScopedDeviceRoot root;
  auto folder = record("/var/mobile/Media/Private");
  EXPECT_FALSE(folder->hasSetPrivate());
  EXPECT_FALSE(folder->getPassword());
  folder->removePassword();  // nothing to remove
  folder->setPassword("1234");
  EXPECT_TRUE(folder->hasSetPrivate());
  EXPECT_EQ(folder->getPassword(), "1234");
  using velk::platform::defaults::UserDefaults;
  EXPECT_EQ(UserDefaults(UserDefaults::standardDevicePath()).stringForKey(folder->mediaPath()),
            "1234");
  folder->removePassword();
  EXPECT_FALSE(folder->hasSetPrivate());
  EXPECT_FALSE(UserDefaults(UserDefaults::standardDevicePath()).hasKey(folder->mediaPath()));
}

}  // namespace
