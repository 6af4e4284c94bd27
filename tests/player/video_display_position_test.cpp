// The player screen's progress tick (position into the record every second, seconds played,
// sleep), the controls overlay and the information label.
#include <cmath>

#include <gtest/gtest.h>

#include "video_display_scene.h"

namespace velk {
namespace {

using test::VideoDisplayScene;
using Ends = std::vector<bool>;

TEST(VideoDisplayPosition, PositionIsWrittenEverySecond) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  auto item = s.record("play_10s.mp4");
  s.open(item);
  ASSERT_TRUE(s.untilEnginePlays());
  ASSERT_TRUE(s.until([&] { return s.shared().display_pts.load() >= 1500; }));
  s.h.advance(1000);
  EXPECT_EQ(s.screen->tickCount, 1);
  const int first = item->currentTime();
  EXPECT_GE(first, 1);
  EXPECT_EQ(s.screen->playedTimeLabel->text(), item->currentLocation());
  EXPECT_EQ(s.screen->remainingTimeLabel->text(), item->remainLength());
  EXPECT_FLOAT_EQ(s.screen->positionSlider->value(), float(first) / float(item->totalTime()));
  ASSERT_TRUE(s.until([&] { return s.shared().display_pts.load() >= (first + 2) * 1000; }));
  s.h.advance(1000);
  EXPECT_EQ(s.screen->tickCount, 2);
  EXPECT_GT(item->currentTime(), first);
}

TEST(VideoDisplayPosition, PausesDoNotCountTowardTheSleepTime) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  DataHelper::setUseSleep(true);
  DataHelper::setSleepValue(3);
  s.open(s.record("play_10s.mp4"));
  ASSERT_TRUE(s.untilEnginePlays());
  s.h.advance(2000);
  EXPECT_EQ(s.screen->tickCount, 2);
  s.screen->pausePlay();
  ASSERT_TRUE(s.until([&] { return s.shared().iPlaying.load() == 2; }));
  s.h.advance(3600 * 1000);  // an hour paused
  EXPECT_EQ(s.screen->tickCount, 2);
  EXPECT_TRUE(s.owner.ends.empty());
  s.screen->continuePlay();
  ASSERT_TRUE(s.until([&] { return s.shared().iPlaying.load() == 1; }));
  s.h.advance(1000);
  EXPECT_EQ(s.screen->tickCount, 3);
  EXPECT_TRUE(s.owner.ends.empty());
  // The next tick finds the sleep time reached: the playback ends as a user close.
  s.h.advance(1000);
  EXPECT_EQ(s.owner.ends, Ends{false});
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
}

TEST(VideoDisplayPosition, StreamShowsTheSecondsPlayed) {
  VideoDisplayScene s;
  auto entry = VideoDisplayScene::streamEntry("TV", s.devicePath("stream_10s.ts"), ResourceObject::kTypeTV);
  s.screen->StartPlayStreamVideo(entry);
  ASSERT_TRUE(s.untilEnginePlays());
  const std::pair<int, const char*> cases[] = {{3724, "1:2:05"}, {58, "0:59"}, {3599, "1:0:00"}};
  for (const auto& [before, shown] : cases) {
    s.screen->tickCount = before;
    s.h.advance(1000);
    EXPECT_EQ(s.screen->playedTimeLabel->text(), shown);
  }
  EXPECT_EQ(s.screen->mediaItem()->currentTime(), 0);  // a stream has no total time
}

TEST(VideoDisplayPosition, SliderRatioWithoutDurationIsNotANumber) {
  VideoDisplayScene s;
  // A record without a duration: currentTime / totalTime is 0 / 0.
  s.screen->updatePositionWithValue(0.0f / 0.0f);
  EXPECT_EQ(s.screen->positionSlider->value(), 0.0f);
  s.screen->updatePositionWithValue(1.0f / 0.0f);
  EXPECT_EQ(s.screen->positionSlider->value(), 0.0f);
  s.screen->updatePositionWithValue(0.25f);
  EXPECT_EQ(s.screen->positionSlider->value(), 0.25f);
}

TEST(VideoDisplayPosition, TapTogglesTheControlsAfterAMoment) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  s.open(s.record("play_10s.mp4"));
  EXPECT_EQ(s.screen->showControl, 0);
  EXPECT_EQ(s.screen->HUDView->alpha(), 0.0f);
  s.screen->startHideTimer();  // what the touch layer's tap does
  s.h.advance(200);
  EXPECT_EQ(s.screen->showControl, 0);
  s.h.advance(100);
  EXPECT_EQ(s.screen->showControl, 1);
  EXPECT_EQ(s.screen->HUDView->alpha(), 1.0f);
  EXPECT_EQ(s.screen->topView->alpha(), 1.0f);
  EXPECT_FALSE(s.h.app().isStatusBarHidden());
  EXPECT_TRUE(s.screen->btnAudioTrack->isHidden());  // one audio track: no chooser button
  EXPECT_TRUE(s.screen->btnFav->isHidden());          // a file: no favourites button
  // A second tap within the moment cancels the pending change.
  s.screen->startHideTimer();
  s.h.advance(100);
  s.screen->stopHideTimer();
  s.h.advance(500);
  EXPECT_EQ(s.screen->showControl, 1);
  s.screen->startHideTimer();
  s.h.advance(300);
  EXPECT_EQ(s.screen->showControl, 0);
  EXPECT_EQ(s.screen->HUDView->alpha(), 0.0f);
  EXPECT_TRUE(s.h.app().isStatusBarHidden());

  // Two audio tracks: the chooser button shows.
  VideoDisplayScene t;
  DataHelper::setUseIpod(false);
  t.open(t.record("two_audio_untitled.mkv"));
  t.screen->toggleControls();
  EXPECT_FALSE(t.screen->btnAudioTrack->isHidden());
}

TEST(VideoDisplayPosition, TapInTheLastMomentLeavesTheStatusBarToTheOwner) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  // The owner's screen (the browser) hides the status bar again when the player closes.
  s.owner.onEnd = [&] { s.h.app().setStatusBarHidden(true); };
  s.open(s.record("audio.mp3"));
  ASSERT_TRUE(s.untilEnginePlays());
  ASSERT_TRUE(s.until([&] { return s.shared().iAudioRefPts.load() >= 1500; }));
  // A tap on the picture in the last second: the toggle is due 0.3 s later, after the end.
  const platform::ui::Point c = platform::ui::testing::windowCenter(*s.screen->controlView);
  s.h.tapAt(c);
  ASSERT_TRUE(s.untilEnds());
  ASSERT_TRUE(s.h.app().isStatusBarHidden());
  s.h.advance(VideoDisplayViewController::kHideDelay_ms + 100);
  EXPECT_TRUE(s.h.app().isStatusBarHidden());
  EXPECT_EQ(s.screen->showControl, 0);
  // A tap after the end was reported, before the owner closed the screen: the same.
  s.h.tapAt(c);
  s.h.advance(VideoDisplayViewController::kHideDelay_ms + 100);
  EXPECT_TRUE(s.h.app().isStatusBarHidden());
  EXPECT_EQ(s.screen->showControl, 0);
}

TEST(VideoDisplayPosition, InfoTextFadesThreeSecondsAfterTheLast) {
  VideoDisplayScene s;
  platform::ui::Label& info = *s.screen->infoLabel;
  s.screen->setInfoLabelText("first", true);
  EXPECT_EQ(info.text(), "first");
  EXPECT_EQ(info.alpha(), 1.0f);
  s.h.advance(2000);
  s.screen->setInfoLabelText("second", true);
  s.h.advance(2000);  // the first text's fade would have run by now
  EXPECT_EQ(info.text(), "second");
  EXPECT_EQ(info.alpha(), 1.0f);
  s.h.advance(1000);
  EXPECT_EQ(info.alpha(), 0.0f);
  ASSERT_FALSE(info.animations().empty());
  EXPECT_EQ(info.animations().back().name, "FadeAni");
  EXPECT_EQ(info.animations().back().duration_ms, 1000);
  // Without auto-hide the text stays.
  s.screen->setInfoLabelText("stays", false);
  s.h.advance(5000);
  EXPECT_EQ(info.alpha(), 1.0f);
}

}  // namespace
}  // namespace velk
