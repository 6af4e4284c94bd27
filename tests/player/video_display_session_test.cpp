// How the player screen meets the device: the app leaving and regaining the foreground (with and
// without background play), audio interruptions and route changes (delivered to the screen that
// owns the playback), remote-control events, the lock screen's information and the external screen.
#include <gtest/gtest.h>

#include "platform/av/now_playing.h"
#include "video_display_scene.h"

namespace velk {
namespace {

using test::VideoDisplayScene;
namespace audio = platform::audio;
namespace av = platform::av;

// What the app delegate asks of the registered player when the app resigns and regains active.
void resignActive(PlayerLifecycle& player) {
  player.SetBackgroundControlInfo();
  if (!DataHelper::useBgPlay()) player.pausePlay();
  player.donotrefreshscreen();
  player.disable_avplayer_video();
}
void becomeActive(PlayerLifecycle& player) {
  player.continueRefreshScreen();
  player.enable_avplayer_video();
}

bool enginePaused(VideoDisplayScene& s) {
  return s.until([&] { return s.shared().iPlaying.load() == 2; }, 5000);
}
bool enginePlaying(VideoDisplayScene& s) {
  return s.until([&] { return s.shared().iPlaying.load() == 1; }, 5000);
}

TEST(VideoDisplaySession, BackgroundPlayOffPausesOnLeaving) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  DataHelper::setUseBgPlay(false);
  s.open(s.record("play_10s.mp4"));
  ASSERT_TRUE(s.untilEnginePlays());
  std::shared_ptr<PlayerLifecycle> player = s.hub.videoController();
  ASSERT_NE(player, nullptr);
  resignActive(*player);
  EXPECT_TRUE(enginePaused(s));
  EXPECT_FALSE(s.screen->videoView()->shouldRefresh());
  becomeActive(*player);
  EXPECT_TRUE(s.screen->videoView()->shouldRefresh());
  EXPECT_EQ(s.shared().iPlaying.load(), 2);  // coming back does not resume
}

TEST(VideoDisplaySession, BackgroundPlayOnKeepsTheSound) {
  {
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    DataHelper::setUseBgPlay(true);
    s.open(s.record("play_10s.mp4"));
    ASSERT_TRUE(s.untilEnginePlays());
    resignActive(*s.hub.videoController());
    s.pump(300);
    EXPECT_EQ(s.shared().iPlaying.load(), 1);
    EXPECT_FALSE(s.screen->videoView()->shouldRefresh());  // the renderer does not draw meanwhile
  }
  {
    VideoDisplayScene s;
    DataHelper::setUseIpod(true);
    DataHelper::setUseBgPlay(true);
    s.open(s.record("play_10s.mp4"));
    ASSERT_TRUE(s.untilSystemPlays());
    resignActive(*s.hub.videoController());
    EXPECT_TRUE(s.screen->avplayer->isPlaying());
    EXPECT_FALSE(s.screen->avplayer->mPlayer()->isVideoEnabled());  // sound without picture
    becomeActive(*s.hub.videoController());
    EXPECT_TRUE(s.screen->avplayer->mPlayer()->isVideoEnabled());
  }
}

TEST(VideoDisplaySession, InterruptionsAndLostOutput) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  s.open(s.record("play_10s.mp4"));
  ASSERT_TRUE(s.untilEnginePlays());
  audio::AudioSession& session = audio::AudioSession::shared();
  EXPECT_EQ(session.category(), audio::kAudioSessionCategory_MediaPlayback);
  EXPECT_TRUE(session.isActive());
  // A call pauses, its end resumes.
  session.injectInterruption(audio::kAudioSessionBeginInterruption);
  EXPECT_TRUE(enginePaused(s));
  session.injectInterruption(audio::kAudioSessionEndInterruption);
  EXPECT_TRUE(enginePlaying(s));
  // Headphones pulled out pause; plugged in again resume nothing.
  session.injectRouteChange(audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable);
  EXPECT_TRUE(enginePaused(s));
  session.injectRouteChange(audio::kAudioSessionRouteChangeReason_NewDeviceAvailable);
  s.pump(200);
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
}

TEST(VideoDisplaySession, SessionEventsReachTheScreenThatPlays) {
  // The first screen registers the session; a second owner's screen plays on the system player.
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  auto second = s.makeScreen();
  s.open(s.record("play_10s.mp4"), second);
  ASSERT_TRUE(s.until([&] { return second->avplayer && second->avplayer->isPlaying(); }));
  EXPECT_EQ(VideoDisplayViewController::currentPlaybackScreen(), second.get());
  audio::AudioSession& session = audio::AudioSession::shared();
  session.injectInterruption(audio::kAudioSessionBeginInterruption);
  EXPECT_FALSE(second->avplayer->isPlaying());
  session.injectInterruption(audio::kAudioSessionEndInterruption);
  EXPECT_TRUE(second->avplayer->isPlaying());
  session.injectRouteChange(audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable);
  EXPECT_FALSE(second->avplayer->isPlaying());
  second->dismiss();

  // The first screen goes; the second plays on the engine and still hears the session.
  s.screen.reset();
  DataHelper::setUseIpod(false);
  s.open(s.record("play_10s.mp4"), second);
  ASSERT_TRUE(s.untilEnginePlays());
  session.injectInterruption(audio::kAudioSessionBeginInterruption);
  EXPECT_TRUE(enginePaused(s));
  session.injectInterruption(audio::kAudioSessionEndInterruption);
  EXPECT_TRUE(enginePlaying(s));
  // A screen that goes stops listening: later events reach nobody and harm nothing.
  second->dismiss();
  second.reset();
  EXPECT_EQ(VideoDisplayViewController::currentPlaybackScreen(), nullptr);
  session.injectInterruption(audio::kAudioSessionBeginInterruption);
  session.injectRouteChange(audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable);
  EXPECT_EQ(s.owner.ends, (std::vector<bool>{false, false}));
}

TEST(VideoDisplaySession, RemoteControlEvents) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  s.open(s.record("play_10s.mp4"));
  ASSERT_TRUE(s.untilEnginePlays());
  platform::ui::Application& app = s.h.app();
  EXPECT_TRUE(app.isReceivingRemoteControlEvents());
  ASSERT_TRUE(app.sendRemoteControlEvent(101));  // pause
  EXPECT_TRUE(enginePaused(s));
  ASSERT_TRUE(app.sendRemoteControlEvent(100));  // play
  EXPECT_TRUE(enginePlaying(s));
  ASSERT_TRUE(app.sendRemoteControlEvent(103));  // toggle
  EXPECT_TRUE(enginePaused(s));
  ASSERT_TRUE(app.sendRemoteControlEvent(103));
  EXPECT_TRUE(enginePlaying(s));
  ASSERT_TRUE(app.sendRemoteControlEvent(102));  // not one the screen answers
  s.pump(200);
  EXPECT_EQ(s.shared().iPlaying.load(), 1);
}

TEST(VideoDisplaySession, LockScreenInformation) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  auto item = s.record("play_10s.mp4");
  item->setCurrentTime(3);
  s.open(item);
  // Published at the start before the probe: the record's stored values.
  std::vector<av::NowPlayingInfo> history = av::NowPlayingInfoCenter::defaultCenter().history();
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(std::get<std::string>(history[0].at(av::kMPMediaItemPropertyTitle)), "play_10s.mp4");
  EXPECT_EQ(std::get<int64_t>(history[0].at(av::kMPMediaItemPropertyPlaybackDuration)), 0);
  EXPECT_EQ(std::get<int64_t>(history[0].at(av::kMPNowPlayingInfoPropertyElapsedPlaybackTime)), 3);
  EXPECT_EQ(std::get<double>(history[0].at(av::kMPNowPlayingInfoPropertyPlaybackRate)), 1.0);
  ASSERT_TRUE(s.untilEnginePlays());
  ASSERT_TRUE(s.until([&] { return s.shared().display_pts.load() >= 3500; }));
  s.screen->SetBackgroundControlInfo();
  av::NowPlayingInfo info = av::NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
  EXPECT_EQ(std::get<int64_t>(info.at(av::kMPMediaItemPropertyPlaybackDuration)), 10);
  // A still of the picture on screen goes with it.
  ASSERT_TRUE(info.count(av::kMPMediaItemPropertyArtwork));
  auto artwork = std::get<std::shared_ptr<const av::StillImage>>(info.at(av::kMPMediaItemPropertyArtwork));
  EXPECT_EQ(artwork->width, 320);
  EXPECT_EQ(artwork->height, 240);

  // A stream: the long duration and the seconds played.
  VideoDisplayScene t;
  auto entry = VideoDisplayScene::streamEntry("News", t.devicePath("stream_10s.ts"), ResourceObject::kTypeTV);
  t.screen->StartPlayStreamVideo(entry);
  t.screen->tickCount = 42;
  t.screen->SetBackgroundControlInfo();
  info = av::NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
  EXPECT_EQ(std::get<std::string>(info.at(av::kMPMediaItemPropertyTitle)), "News");
  EXPECT_EQ(std::get<int64_t>(info.at(av::kMPMediaItemPropertyPlaybackDuration)), 108000);
  EXPECT_EQ(std::get<int64_t>(info.at(av::kMPNowPlayingInfoPropertyElapsedPlaybackTime)), 42);
}

TEST(VideoDisplaySession, ExternalScreenHandOverAndBack) {
  {
    // The engine's picture goes out at the start and comes back into the screen at the end.
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    s.hub.externalScreen = true;
    s.open(s.record("play_10s.mp4"));
    EXPECT_EQ(s.hub.tvOut, std::vector<std::string>{"eview"});
    EXPECT_EQ(s.screen->isTVOutting, 1);
    ASSERT_TRUE(s.untilEnginePlays());
    s.screen->dismiss();
    EXPECT_EQ(s.hub.deviceScreen, std::vector<std::string>{"eview"});
    EXPECT_EQ(s.screen->videoView()->superview(), &s.screen->view());
  }
  {
    // The system player's view goes out with the default flag and is taken back before it goes.
    VideoDisplayScene s;
    DataHelper::setUseIpod(true);
    s.hub.externalScreen = true;
    s.open(s.record("play_10s.mp4"));
    EXPECT_EQ(s.hub.tvOut, std::vector<std::string>{"avplayer+default"});
    s.screen->dismiss();
    EXPECT_EQ(s.hub.deviceScreen, std::vector<std::string>{"avplayer"});
    EXPECT_EQ(s.screen->avplayer, nullptr);
  }
  {
    // No external screen: nothing moves, nothing comes back.
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    s.open(s.record("play_10s.mp4"));
    EXPECT_EQ(s.hub.tvOut, std::vector<std::string>{"eview"});
    EXPECT_EQ(s.screen->isTVOutting, 0);
    s.screen->dismiss();
    EXPECT_TRUE(s.hub.deviceScreen.empty());
  }
}

}  // namespace
}  // namespace velk
