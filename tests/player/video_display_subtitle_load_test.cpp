// A subtitle file loaded from the player's panel, on the engine and on the system player: the
// picker lists a folder (the media library makes new records for it), yet the position keeps
// following the playback into the record that every end saves; the loaded file belongs to that
// playback only; its long cue shows whole, wrapped within the picture, on phone and pad, in
// both orientations.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/record_line.h"
#include "library/start_view_controller.h"
#include "platform/core/strformat.h"
#include "platform/ui/string_table.h"
#include "player/st_helper.h"
#include "player/subtitle_label.h"
#include "video_display_scene.h"

namespace velk {
namespace {

using test::VideoDisplayScene;
using Ctl = VideoDisplayViewController;
using Ends = std::vector<bool>;
namespace ui = platform::ui;

const char* const kMediaHome = "/var/mobile/Media";
const char* const kPicked = "/var/mobile/Media/long.srt";
// Thirty words of four letters: wider than any picture at the default sizes.
std::string longCue() {
  std::string cue;
  for (int i = 0; i < 30; ++i) cue += i ? " abcd" : "abcd";
  return cue;
}

// The position (s) that the library stored for the record's file.
int storedPosition(MediaFactory& factory, const MediaItem& item) {
  const std::string* line = factory.storedLineForKey(item.storageKey());
  if (!line) return -1;
  return std::stoi(std::string(record_line::split(*line)[2]));
}

struct LoadScene {
  VideoDisplayScene s;
  bool sysplay;
  std::shared_ptr<MediaItem> item;
  int loadedAt_s = -1;

  explicit LoadScene(bool useSystemPlayer) : sysplay(useSystemPlayer) {
    DataHelper::setUseIpod(sysplay);
    // The owner saves the records first, as the browser does.
    s.owner.onEnd = [] { DataHelper::saveAllMedia(); };
    EXPECT_TRUE(test::writeFile(s.root.host(kPicked), "1\r\n00:00:00,000 --> 00:01:00,000\r\n" + longCue() + "\r\n\r\n"));
  }

  // The media home as the browser lists it: the records of the folder, saved by the owner.
  std::shared_ptr<MediaItem> listed(const std::string& fixture) {
    const std::string path = s.devicePath(fixture);
    s.hub.factory.initMedias(0, kMediaHome);
    JItemList& used = *s.hub.factory.usedMediaItems();
    used.assign(s.hub.factory.mediaItems().begin(), s.hub.factory.mediaItems().end());
    for (const auto& record : s.hub.factory.mediaItems())
      if (record->mediaPath() == path) return record;
    return nullptr;
  }

  bool plays() { return sysplay ? s.untilSystemPlays() : s.untilEnginePlays(); }
  double time_s() {
    if (sysplay) return s.screen->avplayer ? s.screen->avplayer->getCurrentPlaybackTimeInSeconds() : 0;
    return double(s.shared().display_pts.load()) / 1000;
  }
  // Waits (real time) until the playback reached at_s, then lets one progress tick run.
  bool tickAt(double at_s) {
    const bool reached = s.until([&] { return time_s() >= at_s; });
    s.h.advance(Ctl::kProgressPeriod_ms);
    return reached;
  }

  // Opens play_10s.mp4 (H.264 and AAC in MP4: the system player with "useipod" on), plays to
  // 1.5 s, picks the subtitle file in the browser and plays on to 2.5 s past the pick.
  void playAndLoad() {
    item = listed("play_10s.mp4");
    ASSERT_NE(item, nullptr);
    s.open(item);
    ASSERT_EQ(s.screen->sysplayUsed(), sysplay);
    ASSERT_TRUE(plays());
    ASSERT_TRUE(tickAt(1.5));
    loadedAt_s = item->currentTime();
    ASSERT_GE(loadedAt_s, 1);

    Ctl& screen = *s.screen;
    screen.btnLoadSubtitleClick();
    ASSERT_NE(screen.loadFileController, nullptr);
    StartViewController_IP& picker = *screen.loadFileController;
    ASSERT_EQ(s.h.top(), &picker);
    auto file = std::make_shared<MediaItem>();
    file->setMediaPath(kPicked);
    picker.startPlayMedia(file);
    s.h.advance(Ctl::kSubtitleLoadWait_ms);
    ASSERT_EQ(s.h.top(), &screen);
    ASSERT_TRUE(screen.subtitles.hasExternalFile());
    ASSERT_TRUE(plays());
    ASSERT_TRUE(tickAt(loadedAt_s + 2.5));
    // The record played is the one the library lists (and saves) again.
    JItemList& used = *s.hub.factory.usedMediaItems();
    EXPECT_NE(std::find(used.begin(), used.end(), item), used.end());
    EXPECT_GE(item->currentTime(), loadedAt_s + 2);
    s.h.advance(Ctl::kSubtitlePeriod_ms);
    EXPECT_EQ(screen.stLabel->text(), longCue());
  }

  // Another file opened on the same screen shows nothing of the loaded file.
  void nextFileWithoutTheLoadedCues() {
    auto next = listed("sample.mp4");
    ASSERT_NE(next, nullptr);
    s.open(next);
    EXPECT_EQ(s.screen->subtitles.externalSubtitle(), std::nullopt);
    EXPECT_FALSE(s.screen->subtitles.hasExternalFile());
    ASSERT_TRUE(plays());
    for (int i = 0; i < 5; ++i) s.h.advance(Ctl::kSubtitlePeriod_ms);
    EXPECT_EQ(s.screen->stLabel->text(), "");
  }
};

const bool kPaths[] = {false, true};
const char* pathName(bool sysplay) { return sysplay ? "system player" : "engine"; }

// A picked file over the loader's bound is refused with a message; the file loaded before stays
// and the playback goes on.
TEST(VideoDisplaySubtitleLoad, AFileOverTheBoundIsRefusedWithAMessage) {
  LoadScene l(false);
  ASSERT_NO_FATAL_FAILURE(l.playAndLoad());
  const char* const big = "/var/mobile/Media/big.srt";
  ASSERT_TRUE(test::writeFile(l.s.root.host(big), std::string(StHelper::kMaxFileBytes + 1, 'x')));
  Ctl& screen = *l.s.screen;
  screen.btnLoadSubtitleClick();
  ASSERT_NE(screen.loadFileController, nullptr);
  auto file = std::make_shared<MediaItem>();
  file->setMediaPath(big);
  screen.loadFileController->startPlayMedia(file);
  l.s.h.advance(Ctl::kSubtitleLoadWait_ms);
  ASSERT_NE(l.s.h.topAlert(), nullptr);
  EXPECT_EQ(l.s.h.topAlert(), screen.subtitleAlert());
  EXPECT_EQ(l.s.h.topAlert()->message(), platform::ui::localizedString("TxtSubtitleTooLarge"));
  EXPECT_EQ(screen.subtitles.externalSubtitle(), std::optional<std::string>(kPicked));
  ASSERT_TRUE(l.plays());
  ASSERT_TRUE(l.s.h.tapAlertButton(0));
  EXPECT_EQ(l.s.h.topAlert(), nullptr);
  EXPECT_TRUE(l.s.owner.ends.empty());
}

TEST(VideoDisplaySubtitleLoad, DoneSavesThePositionReachedAfterALoad) {
  for (const bool sysplay : kPaths) {
    SCOPED_TRACE(pathName(sysplay));
    LoadScene l(sysplay);
    ASSERT_NO_FATAL_FAILURE(l.playAndLoad());
    l.s.screen->dismiss();
    EXPECT_EQ(l.s.owner.ends, Ends{false});
    EXPECT_GE(l.item->currentTime(), l.loadedAt_s + 2);
    EXPECT_EQ(storedPosition(l.s.hub.factory, *l.item), l.item->currentTime());
    l.nextFileWithoutTheLoadedCues();
  }
}

TEST(VideoDisplaySubtitleLoad, SleepTimerSavesThePositionReachedAfterALoad) {
  for (const bool sysplay : kPaths) {
    SCOPED_TRACE(pathName(sysplay));
    LoadScene l(sysplay);
    DataHelper::setUseSleep(true);
    DataHelper::setSleepValue(4);  // counted again from the restart of the load
    ASSERT_NO_FATAL_FAILURE(l.playAndLoad());
    const int before = l.item->currentTime();
    for (double at = before + 1; at < 10 && l.s.owner.ends.empty(); ++at) l.tickAt(at);
    ASSERT_EQ(l.s.owner.ends, Ends{false});
    EXPECT_GT(l.item->currentTime(), before);
    EXPECT_EQ(storedPosition(l.s.hub.factory, *l.item), l.item->currentTime());
    l.nextFileWithoutTheLoadedCues();
  }
}

TEST(VideoDisplaySubtitleLoad, AppEndSavesThePositionReachedAfterALoad) {
  for (const bool sysplay : kPaths) {
    SCOPED_TRACE(pathName(sysplay));
    LoadScene l(sysplay);
    ASSERT_NO_FATAL_FAILURE(l.playAndLoad());
    ASSERT_TRUE(l.s.until([&] { return l.time_s() >= l.item->currentTime() + 1.5; }));
    const int before = l.item->currentTime();
    // As the app delegate ends: the playback first, then the records saved.
    l.s.screen->stopPlayForTerminate();
    l.s.hub.factory.saveMediaInfos();
    EXPECT_GT(l.item->currentTime(), before);
    EXPECT_EQ(storedPosition(l.s.hub.factory, *l.item), l.item->currentTime());
  }
}

TEST(VideoDisplaySubtitleLoad, PlayedToTheEndAfterALoadStartsFromTheBeginning) {
  for (const bool sysplay : kPaths) {
    SCOPED_TRACE(pathName(sysplay));
    LoadScene l(sysplay);
    ASSERT_NO_FATAL_FAILURE(l.playAndLoad());
    if (sysplay) {
      // The system player alone stays open at its end (position 0) until the user closes it.
      ASSERT_TRUE(l.s.until([&] { return !l.s.screen->avplayer->isPlaying() && l.time_s() >= 9; }));
      l.s.pump(200);
      EXPECT_EQ(l.item->currentTime(), 0);
      l.s.screen->dismiss();
      EXPECT_EQ(l.s.owner.ends, Ends{false});
    } else {
      for (double at = l.item->currentTime() + 1; at < 12 && l.s.owner.ends.empty(); ++at) l.tickAt(at);
      ASSERT_TRUE(l.s.untilEnds());
      EXPECT_EQ(l.s.owner.ends, Ends{true});
    }
    EXPECT_EQ(storedPosition(l.s.hub.factory, *l.item), 0);
    l.nextFileWithoutTheLoadedCues();
  }
}

// The label of a long cue, against the picture it stands on: as wide as the picture, its bottom
// fontOffset above the picture's bottom (20 lower on a phone), as high as the cue's wrapped lines.
// The harness measures exactly: a glyph is half the font size wide, a line the font size high,
// so a line holds floor((width / glyph + 1) / 5) words of "abcd " (the blank at a wrap is free).
void expectWholeCue(VideoDisplayScene& s, bool phone, const std::string& trace) {
  SCOPED_TRACE(trace);
  Ctl& screen = *s.screen;
  s.h.advance(Ctl::kSubtitlePeriod_ms);
  const SubtitleLabel& label = *screen.stLabel;
  ASSERT_EQ(label.text(), longCue());
  const ui::View* eview = s.h.find("eview");
  ASSERT_NE(eview, nullptr);
  const ui::Rect video = eview->frame();
  const float font = float(screen.subtitleStyle.fontSize);
  const int words_per_line = int((video.width() / (font / 2) + 1) / 5);
  ASSERT_GT(words_per_line, 0);
  const int lines = (30 + words_per_line - 1) / words_per_line;
  EXPECT_GT(lines, 1);  // the cue wraps
  EXPECT_EQ(label.numberOfLines(), 0);
  const float bottom = video.maxY() + (phone ? 20 : 0) - float(screen.subtitleStyle.fontOffset);
  EXPECT_EQ(label.frame(), ui::Rect(video.x(), bottom - float(lines) * font, video.width(), float(lines) * font));
}

TEST(VideoDisplaySubtitleLoad, LongCueShowsWholeOnPhoneAndPadTurnedBothWays) {
  for (const bool sysplay : kPaths) {
    for (const auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
      const bool phone = kind == platform::device::DeviceKind::Phone;
      SCOPED_TRACE(strformat("%s, %s", pathName(sysplay), phone ? "phone" : "pad"));
      LoadScene l(sysplay);
      l.s.h.setDeviceKind(kind);
      l.s.h.window().layoutIfNeeded();
      ASSERT_NO_FATAL_FAILURE(l.playAndLoad());
      expectWholeCue(l.s, phone, "portrait");
      ASSERT_TRUE(l.s.h.rotate(ui::kOrientationLandscapeRight));
      l.s.h.window().layoutIfNeeded();
      expectWholeCue(l.s, phone, "landscape");
      ASSERT_TRUE(l.s.h.rotate(ui::kOrientationPortrait));
      l.s.h.window().layoutIfNeeded();
      expectWholeCue(l.s, phone, "portrait again");
    }
  }
}

}  // namespace
}  // namespace velk
