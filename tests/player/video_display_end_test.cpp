// The end of a playback on the player screen: the owner is told exactly once per playback, with
// the engine's end-of-input flag, whichever way the playback ends and whatever races it.
#include <gtest/gtest.h>

#include "platform/av/player.h"
#include "platform/ui/application.h"
#include "platform/ui/string_table.h"
#include "engine/thread_video.h"
#include "support/loopback_servers.h"
#include "support/paced_http_server.h"
#include "video_display_scene.h"

namespace velk {
namespace {

using test::imageName;
using test::VideoDisplayScene;
using Ends = std::vector<bool>;

// Waits (past the opening's 1 s guard) until the system player's end was taken.
bool untilSystemPlayerEnd(VideoDisplayScene& s) {
  s.h.advance(VideoDisplayViewController::kEndIgnore_ms);
  const int64_t opened = s.screen->defaultFinishTime;
  const size_t ends = s.owner.ends.size();
  return s.until([&] { return s.screen->defaultFinishTime != opened || s.owner.ends.size() != ends; });
}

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

TEST(VideoDisplayEnd, UnplayableFileClosesAtOnceAndSaysWhy) {
  VideoDisplayScene s;
  ASSERT_TRUE(test::writeFile(s.root.host("/var/mobile/Media/broken.mp4"), std::string(4096, 'x')));
  auto item = s.record("sample.mp4");
  item->setMediaPath("/var/mobile/Media/broken.mp4");
  s.open(item);
  EXPECT_EQ(s.owner.ends, Ends{false});
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
  EXPECT_EQ(s.screen->avplayer, nullptr);
  ASSERT_NE(s.screen->failureAlert(), nullptr);
  EXPECT_TRUE(s.screen->failureAlert()->isVisible());
  EXPECT_EQ(s.screen->failureAlert()->title(), item->itemName());
  EXPECT_EQ(s.screen->failureAlert()->message(), platform::ui::localizedString("TxtFileCannotPlay"));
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
  EXPECT_EQ(imageName(*s.screen->playOrPauseButton), "HUDPause.png");
  ASSERT_TRUE(untilSystemPlayerEnd(s));
  // Back at the start, still on screen, the owner not told, the controls showing it has ended.
  EXPECT_EQ(item->currentTime(), 0);
  EXPECT_NE(s.screen->avplayer, nullptr);
  EXPECT_TRUE(s.owner.ends.empty());
  EXPECT_EQ(imageName(*s.screen->playOrPauseButton), "HUDPlay.png");
  EXPECT_EQ(s.screen->positionSlider->value(), 0.0f);
  EXPECT_EQ(s.screen->playedTimeLabel->text(), item->currentLocation());
  // Something that resumes a pause (an interruption's end) does not start it again; the play
  // button plays it again from the start.
  s.screen->continuePlay();
  EXPECT_EQ(imageName(*s.screen->playOrPauseButton), "HUDPlay.png");
  s.screen->togglePlayOrPause();
  EXPECT_EQ(imageName(*s.screen->playOrPauseButton), "HUDPause.png");
  ASSERT_TRUE(s.untilSystemPlays());
  EXPECT_LT(s.screen->avplayer->getCurrentPlaybackTimeInSeconds(), 1.5f);
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, Ends{false});
}

// When the owner goes on after an end (a later playlist entry, "consecutive"), the system player's
// end closes the playback as the engine's end does: a playlist of system-player films plays through
// and only the last one, with nothing after it, stays open at its end.
TEST(VideoDisplayEnd, SystemPlayerEndGoesOnWhenTheOwnerPlaysOn) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  const std::vector<std::shared_ptr<MediaItem>> playlist{s.record("sysplayer_2s.mp4"), s.record("sysplayer_2s.mp4")};
  size_t next = 1;
  s.owner.playsOn = [&] { return next < playlist.size(); };
  s.owner.onEnd = [&] {
    if (s.owner.ends.back() && next < playlist.size()) s.screen->StartPlayvideoUsingTimer(playlist[next++]);
  };
  s.open(playlist[0]);
  ASSERT_TRUE(s.untilSystemPlays());
  ASSERT_TRUE(untilSystemPlayerEnd(s));
  EXPECT_EQ(s.owner.ends, Ends{true});
  EXPECT_EQ(playlist[0]->currentTime(), 0);
  EXPECT_EQ(s.screen->mediaItem(), playlist[1]);

  s.h.advance(VideoDisplayViewController::kStartDelay_ms);
  ASSERT_TRUE(s.untilSystemPlays());
  ASSERT_TRUE(untilSystemPlayerEnd(s));
  EXPECT_EQ(s.owner.ends, Ends{true});  // the last: nothing follows, it stays open
  EXPECT_NE(s.screen->avplayer, nullptr);
  EXPECT_EQ(imageName(*s.screen->playOrPauseButton), "HUDPlay.png");
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, (Ends{true, false}));

  // "Consecutive" with no further file: the owner plays on, the film's end closes the screen.
  s.owner.ends.clear();
  s.owner.onEnd = nullptr;
  s.owner.playsOn = [] { return true; };
  s.open(s.record("sysplayer_2s.mp4"));
  ASSERT_TRUE(s.untilSystemPlays());
  ASSERT_TRUE(untilSystemPlayerEnd(s));
  EXPECT_EQ(s.owner.ends, Ends{true});
  EXPECT_EQ(s.screen->avplayer, nullptr);
}

// A system-player playback whose source fails ends as an engine playback that fails: the owner is
// told (the end flag set when it had played, as after a failed read; not when it never started),
// the player is released, and an alert says why in the user's words.
TEST(VideoDisplayEnd, SystemPlayerFailureEndsThePlaybackWithAMessage) {
  const std::string film = test::readFile(test::fixturePath("sysplayer_stream_6s.mp4"));
  ASSERT_GT(film.size(), 100000u);
  platform::av::Player::setDefaultStallLimit_ms(1500);
  enum class Source { SilentServer, StallsPartWay, GoneAway };
  struct Case {
    const char* name;
    Source source;
    bool played;
  };
  for (const Case& c : {Case{"silent server", Source::SilentServer, false},
                        Case{"stalls part-way", Source::StallsPartWay, true},
                        Case{"server gone part-way", Source::GoneAway, true}}) {
    SCOPED_TRACE(c.name);
    VideoDisplayScene s;
    std::unique_ptr<test::StallingServer> stalling;
    std::unique_ptr<test::BreakingServer> breaking;
    std::string url;
    if (c.source == Source::GoneAway) {
      breaking = std::make_unique<test::BreakingServer>(film, film.size() / 3);
      url = breaking->url("film.mp4");
    } else {
      stalling = std::make_unique<test::StallingServer>(c.played ? film.substr(0, film.size() / 2) : "");
      url = stalling->url("film.mp4");
    }
    s.screen->StartPlayStreamVideo(VideoDisplayScene::streamEntry("Film", url + "#forsys", ResourceObject::kTypeSeekableVideo));
    ASSERT_TRUE(s.screen->sysplayUsed());
    if (c.played) {
      ASSERT_TRUE(s.until([&] { return s.screen->avplayer && s.screen->avplayer->getCurrentPlaybackTimeInSeconds() > 0.5f; }));
      if (breaking) breaking->breakOff();
    }
    ASSERT_TRUE(s.untilEnds());
    EXPECT_EQ(s.owner.ends, Ends{c.played});
    EXPECT_EQ(s.screen->avplayer, nullptr);
    EXPECT_FALSE(s.h.app().isStatusBarHidden());
    ASSERT_NE(s.screen->failureAlert(), nullptr);
    EXPECT_TRUE(s.screen->failureAlert()->isVisible());
    EXPECT_EQ(s.screen->failureAlert()->title(), "Film");
    EXPECT_EQ(s.screen->failureAlert()->message(), platform::ui::localizedString("TxtServerNotAnswering"));
    s.pump(300);
    EXPECT_EQ(s.owner.ends.size(), 1u);
  }
  platform::av::Player::setDefaultStallLimit_ms(0);

  // A local file the system player cannot play is named as such.
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  s.open(s.record("sysplayer_2s.mp4"));
  ASSERT_TRUE(s.screen->sysplayUsed());
  s.screen->AvPlayerPlaybackDidFail(platform::av::PlayerFailure::Media);
  EXPECT_EQ(s.owner.ends.size(), 1u);
  ASSERT_NE(s.screen->failureAlert(), nullptr);
  EXPECT_EQ(s.screen->failureAlert()->message(), platform::ui::localizedString("TxtFileCannotPlay"));
  s.screen->AvPlayerPlaybackDidFail(platform::av::PlayerFailure::Media);  // after the end: nothing
  EXPECT_EQ(s.owner.ends.size(), 1u);
}

// An engine stream over a link slower than the stream: the loading indicator comes on when the
// queues starve, the picture goes on once data has come, and when the server then goes silent
// the playback ends as the system player's stall does, with its message.
TEST(VideoDisplayEnd, EngineStreamStarvesPlaysOnAndStalls) {
  const std::string ts = test::readFile(test::fixturePath("stream_10s.ts"));
  ASSERT_GT(ts.size(), 100000u);
  ThreadVideo::setStallLimit_ms(1'500);
  test::PacedShape shape;
  shape.bytes_per_s = ts.size() / 10 * 2 / 3;  // two thirds of the stream's rate
  shape.stop_after_bytes = ts.size() * 6 / 10;
  shape.seekable = false;  // a live stream
  test::PacedHttpServer server(ts, shape);
  VideoDisplayScene s;
  s.screen->StartPlayStreamVideo(VideoDisplayScene::streamEntry("Live", server.url("live.ts"), ResourceObject::kTypeSeekableVideo));
  ASSERT_FALSE(s.screen->sysplayUsed());
  ASSERT_TRUE(s.untilEnginePlays());
  const auto loading = [&] { return !s.screen->loadingView->isHidden(); };
  // Playing, then starved.
  ASSERT_TRUE(s.until([&] { return s.shared().display_pts.load() > 0; }));
  const int64_t first_ms = s.shared().display_pts.load();
  ASSERT_TRUE(s.until([&] { return s.shared().display_pts.load() > first_ms + 500 && !loading(); }));
  ASSERT_TRUE(s.until(loading));
  const int64_t starved_at = s.shared().display_pts.load();
  // Data again: the indicator goes and the picture moves on.
  ASSERT_TRUE(s.until([&] { return !loading() && s.shared().display_pts.load() > starved_at + 200; }));
  EXPECT_TRUE(s.owner.ends.empty());
  // The server goes silent for good.
  ASSERT_TRUE(s.untilEnds());
  EXPECT_TRUE(server.silent());
  EXPECT_EQ(s.owner.ends, Ends{true});
  ASSERT_NE(s.screen->failureAlert(), nullptr);
  EXPECT_TRUE(s.screen->failureAlert()->isVisible());
  EXPECT_EQ(s.screen->failureAlert()->title(), "Live");
  EXPECT_EQ(s.screen->failureAlert()->message(), platform::ui::localizedString("TxtServerNotAnswering"));
  ThreadVideo::setStallLimit_ms(0);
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
