// The end of a playback on the player screen: the owner is told exactly once per playback, with
// the engine's end-of-input flag, whichever way the playback ends and whatever races it.
#include <gtest/gtest.h>

#include "platform/ui/application.h"
#include "video_display_scene.h"

namespace velk {
namespace {

using test::VideoDisplayScene;
using Ends = std::vector<bool>;

TEST(VideoDisplayEnd, EngineEndIsReportedOnceWithTheEndFlag) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  s.open(s.record("h264_aac.mkv"));
  ASSERT_TRUE(s.untilEnginePlays());
  EXPECT_TRUE(s.h.app().isIdleTimerDisabled());
  ASSERT_TRUE(s.untilEnds());
  s.pump(300);
  EXPECT_EQ(s.owner.ends, Ends{true});
  EXPECT_FALSE(s.h.app().isIdleTimerDisabled());
  EXPECT_FALSE(s.h.app().isStatusBarHidden());
  // A close after the end tells nobody again.
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, Ends{true});
}

TEST(VideoDisplayEnd, UserCloseIsReportedAtOnceWithoutTheEndFlag) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  s.open(s.record("play_10s.mp4"));
  ASSERT_TRUE(s.untilEnginePlays());
  // The engine reads ahead of the picture: its end-of-input flag is set while the last seconds
  // still play. Closing then is still not the end of the medium.
  s.shared().iEof = 1;
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, Ends{false});
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
  s.pump(300);
  EXPECT_EQ(s.owner.ends, Ends{false});
}

TEST(VideoDisplayEnd, UnplayableFileClosesAtOnce) {
  VideoDisplayScene s;
  ASSERT_TRUE(test::writeFile(s.root.host("/var/mobile/Media/broken.mp4"), std::string(4096, 'x')));
  auto item = s.record("sample.mp4");
  item->setMediaPath("/var/mobile/Media/broken.mp4");
  s.open(item);
  EXPECT_EQ(s.owner.ends, Ends{false});
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
  EXPECT_EQ(s.screen->avplayer, nullptr);
}

TEST(VideoDisplayEnd, FileFinishedOnTheEnginePlaysAgainFromTheStart) {
  struct Case {
    const char* fixture;
    bool sound_only;  // the position follows the audio output
  };
  for (const Case& c : {Case{"h264_aac.mkv", false}, Case{"audio.mp3", true}}) {
    SCOPED_TRACE(c.fixture);
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    auto item = s.record(c.fixture);
    s.open(item);
    ASSERT_TRUE(s.untilEnginePlays());
    ASSERT_EQ(item->totalTime(), 2);
    // A tick in the last second leaves the last second as the position.
    auto played_ms = [&] {
      return c.sound_only ? s.shared().iAudioRefPts.load() : int64_t{s.shared().display_pts.load()};
    };
    ASSERT_TRUE(s.until([&] { return played_ms() >= 1200; }));
    s.h.advance(VideoDisplayViewController::kProgressPeriod_ms);
    ASSERT_EQ(item->currentTime(), 1);
    ASSERT_TRUE(s.untilEnds());
    EXPECT_EQ(s.owner.ends, Ends{true});
    EXPECT_EQ(item->currentTime(), 0);

    // Tapped again: it plays from the start and runs, rather than ending at once.
    s.open(item);
    auto fromTheStart = [&] { return played_ms() > 0 && played_ms() < 1000; };
    s.until([&] { return fromTheStart() || s.owner.ends.size() > 1; });
    EXPECT_TRUE(fromTheStart());
    EXPECT_EQ(s.owner.ends.size(), 1u);
    s.screen->dismiss();
  }
  // A close near the end is not the end of the medium: the position stays for the next time.
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  auto item = s.record("play_10s.mp4");
  s.open(item);
  ASSERT_TRUE(s.untilEnginePlays());
  item->setCurrentTime(8);
  s.screen->dismiss();
  EXPECT_EQ(item->currentTime(), 8);
}

TEST(VideoDisplayEnd, SystemPlayerAloneStaysOpenAtItsEnd) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  auto item = s.record("sysplayer_2s.mp4");
  s.open(item);
  ASSERT_TRUE(s.untilSystemPlays());
  s.h.advance(1000);  // past the opening's 1 s guard
  const int64_t opened = s.screen->defaultFinishTime;
  ASSERT_TRUE(s.until([&] { return s.screen->defaultFinishTime != opened; }));
  // Back at the start, still on screen, the owner not told.
  EXPECT_EQ(item->currentTime(), 0);
  EXPECT_NE(s.screen->avplayer, nullptr);
  EXPECT_TRUE(s.owner.ends.empty());
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, Ends{false});
}

TEST(VideoDisplayEnd, SystemPlayerEndWithTheEngineForSubtitles) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  auto item = s.record("movtext.mp4");
  item->setSubtitleIndex(2);
  s.open(item);
  ASSERT_TRUE(s.screen->engineRuns());
  ASSERT_TRUE(s.untilSystemPlays());
  s.h.advance(1000);
  ASSERT_TRUE(s.untilEnds());
  s.pump(300);
  EXPECT_EQ(s.owner.ends, Ends{true});
  EXPECT_EQ(s.screen->avplayer, nullptr);
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
}

TEST(VideoDisplayEnd, SystemPlayerEndsWithinOneSecondCountOnce) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  auto item = s.record("sample.mp4");
  s.open(item);
  // Within 1 s of the opening an end notice is ignored.
  item->setCurrentTime(2);
  s.screen->AvPlayerPlaybackDidFinish();
  EXPECT_EQ(item->currentTime(), 2);
  s.h.advance(1000);
  s.screen->AvPlayerPlaybackDidFinish();
  EXPECT_EQ(item->currentTime(), 0);
  item->setCurrentTime(2);
  s.h.advance(500);
  s.screen->AvPlayerPlaybackDidFinish();  // 0.5 s after the last: ignored
  EXPECT_EQ(item->currentTime(), 2);
  EXPECT_TRUE(s.owner.ends.empty());

  // With the engine beside it, the two notices end the playback once.
  VideoDisplayScene both;
  DataHelper::setUseIpod(true);
  auto withSubtitle = both.record("movtext.mp4");
  withSubtitle->setSubtitleIndex(2);
  both.open(withSubtitle);
  both.h.advance(1000);
  both.screen->AvPlayerPlaybackDidFinish();
  both.screen->AvPlayerPlaybackDidFinish();
  both.pump(200);
  EXPECT_EQ(both.owner.ends, Ends{true});
}

TEST(VideoDisplayEnd, TrackChangeThenTheEndGivesOneReport) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  auto item = s.record("two_audio_untitled.mkv");
  s.open(item);
  ASSERT_TRUE(s.untilEnginePlays());
  item->setAudioIndex(2);
  s.screen->restartPlayback(VideoDisplayViewController::RestartReason::TrackChange);
  EXPECT_TRUE(s.owner.ends.empty());  // the restart itself tells nobody
  ASSERT_NE(s.hub.lib.videoThread(), nullptr);
  ASSERT_TRUE(s.untilEnds());
  s.pump(300);
  EXPECT_EQ(s.owner.ends, Ends{true});
}

TEST(VideoDisplayEnd, EngineEndRacingAUserCloseCountsOnce) {
  // The engine's end reaches the screen, and the user closes before the report is delivered.
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  s.open(s.record("play_10s.mp4"));
  ASSERT_TRUE(s.untilEnginePlays());
  s.shared().iEof = 1;
  s.screen->StopPlayAndSwitchView();
  s.screen->dismiss();
  s.pump(200);
  EXPECT_EQ(s.owner.ends, Ends{true});

  // The other order: a close, then a late end call for the same playback.
  VideoDisplayScene t;
  DataHelper::setUseIpod(false);
  t.open(t.record("play_10s.mp4"));
  ASSERT_TRUE(t.untilEnginePlays());
  t.screen->dismiss();
  t.screen->StopPlayAndSwitchView();
  t.pump(200);
  EXPECT_EQ(t.owner.ends, Ends{false});
}

TEST(VideoDisplayEnd, DeferredCallsOfOnePlaybackLeaveTheNextAlone) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  // Closed during its 0.5 s wait: the first record never starts.
  s.screen->StartPlayvideoUsingTimer(s.record("play_10s.mp4"));
  s.h.advance(200);
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, Ends{false});
  s.h.advance(VideoDisplayViewController::kStartDelay_ms);
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);

  // A subtitle reload waits 20 ms; a close and a new opening in between win over it.
  s.open(s.record("play_10s.mp4"));
  ASSERT_TRUE(s.untilEnginePlays());
  s.screen->restartPlayback(VideoDisplayViewController::RestartReason::SubtitleLoad);
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, (Ends{false, false}));
  auto next = s.record("h264_aac.mkv");
  s.screen->StartPlayvideoUsingTimer(next);
  s.h.advance(VideoDisplayViewController::kSubtitleLoadWait_ms + 10);
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);  // still waiting for its own start
  EXPECT_FALSE(s.screen->loadingView->isHidden());
  s.h.advance(VideoDisplayViewController::kStartDelay_ms);
  EXPECT_NE(s.hub.lib.videoThread(), nullptr);
  EXPECT_EQ(s.owner.ends.size(), 2u);
}

TEST(VideoDisplayEnd, OwnerOpeningTheNextMediumFromTheReport) {
  // The owner starts a stream at once when told of the engine's end, as the consecutive play and
  // the stream pages do. The report comes after the engine's thread was released, so the new
  // playback starts cleanly and runs until it is closed.
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  auto entry = VideoDisplayScene::streamEntry("Next", s.devicePath("stream_10s.ts"), ResourceObject::kTypeTV);
  s.owner.onEnd = [&] {
    if (s.owner.ends.size() == 1) s.screen->StartPlayStreamVideo(entry);
  };
  s.open(s.record("h264_aac.mkv"));
  ASSERT_TRUE(s.untilEnds());
  ASSERT_TRUE(s.untilEnginePlays());
  s.pump(500);
  EXPECT_EQ(s.owner.ends, Ends{true});
  EXPECT_EQ(s.screen->mediaItem()->spItem(), MediaItem::kStream);
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, (Ends{true, false}));
}

TEST(VideoDisplayEnd, OwnerOpeningAStreamFromACloseKeepsIt) {
  // Told of a close, the owner opens a stream at once: the ended playback's clean-up leaves the
  // new one alone.
  VideoDisplayScene s;
  auto first = VideoDisplayScene::streamEntry("First", s.devicePath("stream_10s.ts"), ResourceObject::kTypeTV);
  auto next = VideoDisplayScene::streamEntry("Next", s.devicePath("stream_10s.ts"), ResourceObject::kTypeTV);
  s.owner.onEnd = [&] {
    if (s.owner.ends.size() == 1) s.screen->StartPlayStreamVideo(next);
  };
  s.screen->StartPlayStreamVideo(first);
  ASSERT_TRUE(s.untilEnginePlays());
  s.screen->dismiss();
  ASSERT_NE(s.screen->mediaItem(), nullptr);
  EXPECT_EQ(s.screen->mediaItem()->itemName(), "Next");
  EXPECT_TRUE(s.untilEnginePlays());
  EXPECT_EQ(s.owner.ends, Ends{false});
}

}  // namespace
}  // namespace velk
