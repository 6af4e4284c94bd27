// The system-player view against a fake owner: start when ready, one end report, pause/seek/resume
// through the saved rate, rate, fill mode, the video track, the current time, the still image,
// stopPlay, a bad address (its failure reported) and a view that goes before its player is ready.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/render.h"
#include "platform/ui/testing/harness.h"
#include "player/avplayer_view.h"
#include "support/paths.h"

namespace velk {
namespace {

using platform::av::FrameSink;
using platform::av::VideoFrame;
using platform::av::VideoGravity;
using platform::ui::Rect;
using platform::ui::testing::UiHarness;

constexpr int64_t kTimeout_ms = 20000;

class FakeOwner : public AVPlayerViewDelegate {
 public:
  void AvPlayerPlaybackDidFinish() override { ++finished; }
  void AvPlayerPlaybackDidFail(platform::av::PlayerFailure failure) override { failures.push_back(failure); }
  int finished = 0;
  std::vector<platform::av::PlayerFailure> failures;
};

class CountingSink : public FrameSink {
 public:
  void drawFrame(const VideoFrame&) override { ++frames; }
  int frames = 0;
};

// A view of 160 x 160 points in the harness's window, with a fake owner and a counting renderer.
struct Scene {
  explicit Scene(const std::string& path = test::fixturePath("sysplayer_2s.mp4")) {
    view = std::make_shared<AVPlayerView>(Rect{{0, 0}, {160, 160}});
    h.window().addSubview(view);
    view->setDel(&owner);
    view->setUrl(platform::av::fileUri(path));
    view->playerLayer().setFrameSink(&sink);
  }
  ~Scene() {
    view->removeFromSuperview();
    view.reset();  // the player goes before the loop
  }
  bool until(const std::function<bool()>& pred, int64_t timeout_ms = kTimeout_ms) {
    return h.loop().runUntil(pred, timeout_ms);
  }
  // Pumps the loop for real time (the harness's clock is virtual; the player's is not).
  void wait(int64_t ms) { h.loop().runUntil([] { return false; }, ms); }
  bool startPlaying() {
    view->initAndPlay();
    return until([&] { return view->isPlaying(); });
  }

  UiHarness h;
  FakeOwner owner;
  CountingSink sink;
  std::shared_ptr<AVPlayerView> view;
};

TEST(AVPlayerView, StartsWhenReadyAndReportsTheEndOnce) {
  Scene s;
  EXPECT_EQ(s.view->backgroundColor(), platform::ui::Color::clear());
  // Before a player exists every call is harmless and answers nothing.
  EXPECT_EQ(s.view->getCurrentPlaybackTimeInSeconds(), 0.0f);
  EXPECT_FALSE(s.view->isPlaying());
  EXPECT_EQ(s.view->getScreenshot(), nullptr);
  s.view->disable_videotrack();
  s.view->pauseAvplayer();
  s.view->continueAvPlay();
  s.view->seekTo(1);
  s.view->stopPlay();

  s.view->initAndPlay();
  ASSERT_NE(s.view->mPlayer(), nullptr);
  EXPECT_EQ(s.view->savedRate(), 0.0f);
  EXPECT_TRUE(s.view->mPlayer()->allowsExternalPlayback());
  EXPECT_EQ(s.view->playerLayer().player(), nullptr);  // attached only when ready
  ASSERT_TRUE(s.until([&] { return s.view->isPlaying(); }));
  EXPECT_EQ(s.view->playerLayer().player(), s.view->mPlayer());

  ASSERT_TRUE(s.until([&] { return s.view->getCurrentPlaybackTimeInSeconds() > 0.5f; }));
  ASSERT_TRUE(s.until([&] { return s.owner.finished > 0; }));
  s.wait(700);
  EXPECT_EQ(s.owner.finished, 1);
  EXPECT_FALSE(s.view->isPlaying());
  EXPECT_GT(s.sink.frames, 10);
}

TEST(AVPlayerView, ResumeAfterSeekKeepsThePausedRate) {
  Scene s;
  ASSERT_TRUE(s.startPlaying());

  // A resume before any pause takes the new player's rate (0): it leaves the player paused.
  s.view->continueAvPlay();
  EXPECT_FALSE(s.view->isPlaying());
  s.view->continueAvPlay();
  s.view->setPlaybackRate(1.0f);

  // Paused at 1.5: a seek and a resume go on at 1.5.
  s.view->setPlaybackRate(1.5f);
  s.view->pauseAvplayer();
  EXPECT_FALSE(s.view->isPlaying());
  EXPECT_EQ(s.view->savedRate(), 1.5f);
  s.view->seekTo(0.2);
  s.view->continueAvPlay();
  EXPECT_TRUE(s.view->isPlaying());
  EXPECT_EQ(s.view->mPlayer()->rate(), 1.5f);

  // Paused twice (the second pause saves rate 0): a seek and a resume leave it paused there.
  s.view->pauseAvplayer();
  s.view->pauseAvplayer();
  EXPECT_EQ(s.view->savedRate(), 0.0f);
  s.view->seekTo(0.5);
  s.view->continueAvPlay();
  EXPECT_FALSE(s.view->isPlaying());
  s.wait(500);
  EXPECT_NEAR(s.view->getCurrentPlaybackTimeInSeconds(), 0.5, 0.1);
  EXPECT_EQ(s.owner.finished, 0);
}

TEST(AVPlayerView, RateOnAPausedPlayerStartsIt) {
  Scene s;
  ASSERT_TRUE(s.startPlaying());
  s.view->pauseAvplayer();
  ASSERT_FALSE(s.view->isPlaying());
  s.view->setPlaybackRate(2.0f);
  EXPECT_TRUE(s.view->isPlaying());
  EXPECT_EQ(s.view->mPlayer()->rate(), 2.0f);
  ASSERT_TRUE(s.until([&] { return s.owner.finished == 1; }));
}

TEST(AVPlayerView, FillModeSetsTheGravityForOneAndTwoOnly) {
  Scene s;
  const struct {
    int mode;
    VideoGravity expected;
  } steps[] = {{2, VideoGravity::ResizeAspectFill}, {0, VideoGravity::ResizeAspectFill},
               {1, VideoGravity::ResizeAspect},     {3, VideoGravity::ResizeAspect},
               {2, VideoGravity::ResizeAspectFill}, {-1, VideoGravity::ResizeAspectFill}};
  for (const auto& step : steps) {
    s.view->setFillMode(step.mode);
    EXPECT_EQ(s.view->playerLayer().videoGravity(), step.expected) << "mode " << step.mode;
  }
}

TEST(AVPlayerView, VideoTrackSwitchAndStillImage) {
  Scene s;
  ASSERT_TRUE(s.startPlaying());
  ASSERT_TRUE(s.until([&] { return s.sink.frames >= 3; }));

  auto still = s.view->getScreenshot();
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->size().width, 160);  // 320 x 240 fitted into the view's 160 x 160
  EXPECT_EQ(still->size().height, 120);

  s.view->disable_videotrack();
  const int frames_off = s.sink.frames;
  s.wait(400);
  EXPECT_EQ(s.sink.frames, frames_off);
  EXPECT_TRUE(s.view->isPlaying());  // the sound and the time go on

  s.view->enable_videotrack();
  ASSERT_TRUE(s.until([&] { return s.sink.frames >= frames_off + 3; }));
}

// The view's own picture (its layer's sink unless replaced) shows the clip in the painted tree:
// 320 x 240 fitted into 160 x 160 leaves bars above and below.
TEST(AVPlayerView, ShowsThePlayersPicturesFitted) {
  Scene s;
  s.view->playerLayer().setFrameSink(&s.view->picture());
  ASSERT_TRUE(s.startPlaying());
  ASSERT_TRUE(s.until([&] { return s.view->picture().image() != nullptr; }));
  EXPECT_EQ(s.view->picture().image()->size(), (platform::ui::Size{320, 240}));

  auto shot = platform::ui::renderWindow(s.h.window());
  const platform::ui::Color bar = shot->colorAt(80, 10);
  EXPECT_EQ(shot->colorAt(80, 150), bar);
  EXPECT_LT(bar.a, 0.01f);  // the view is clear where the picture is not
  int opaque = 0;
  for (int y = 21; y < 139; y += 4)
    for (int x = 1; x < 159; x += 4) opaque += shot->colorAt(x, y).a > 0.99f;
  EXPECT_EQ(opaque, 30 * 40);

  // Another player's picture is not this one's.
  s.view->setPlayer(platform::av::Player::create(s.view->url()));
  EXPECT_EQ(s.view->picture().image(), nullptr);
}

TEST(AVPlayerView, StopPlayEndsTheObservations) {
  Scene s;
  ASSERT_TRUE(s.startPlaying());
  s.view->stopPlay();
  EXPECT_FALSE(s.view->isPlaying());

  // Even played to its end by someone else, the stopped player reports nothing.
  auto& player = *s.view->mPlayer();
  player.seekTo(1.8);
  player.play();
  ASSERT_TRUE(s.until([&] { return player.rate() == 0; }));  // the end pauses the player
  EXPECT_GT(player.currentTime_s(), 1.9);
  s.wait(200);
  EXPECT_EQ(s.owner.finished, 0);
}

TEST(AVPlayerView, BadAddressNeverPlaysAndReportsItsFailureOnce) {
  test::TempDir dir;
  Scene s(dir / "missing.mp4");
  s.view->initAndPlay();
  ASSERT_TRUE(s.until([&] { return s.view->mPlayer()->status() == platform::av::PlayerStatus::Failed; }));
  s.view->continueAvPlay();
  s.view->setPlaybackRate(1.0f);
  s.wait(500);
  EXPECT_FALSE(s.view->isPlaying());
  EXPECT_EQ(s.view->playerLayer().player(), nullptr);
  EXPECT_EQ(s.view->getScreenshot(), nullptr);
  EXPECT_EQ(s.owner.finished, 0);
  EXPECT_EQ(s.owner.failures, std::vector<platform::av::PlayerFailure>{platform::av::PlayerFailure::Source});
  EXPECT_FALSE(s.view->becameReady());
  EXPECT_EQ(s.sink.frames, 0);
}

TEST(AVPlayerView, ViewGoneBeforeReadyHearsNothing) {
  Scene s;
  s.view->initAndPlay();
  std::shared_ptr<platform::av::Player> player = s.view->mPlayer();  // outlives the view
  s.view->removeFromSuperview();
  s.view.reset();
  s.view = std::make_shared<AVPlayerView>(Rect{{0, 0}, {10, 10}});
  ASSERT_TRUE(s.until([&] { return player->status() != platform::av::PlayerStatus::Unknown; }));
  player->play();
  player->seekTo(1.9);
  s.wait(800);
  EXPECT_EQ(s.owner.finished, 0);
  player.reset();
}

}  // namespace
}  // namespace velk
