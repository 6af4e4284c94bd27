// The player screen's opening: the path each medium takes (system player, engine, both), the
// record's stream choices after the probe, the stream start with and without "#forsys", and the
// resets of an opening.
#include <gtest/gtest.h>

#include "platform/av/player.h"
#include "platform/ui/application.h"
#include "video_display_scene.h"

namespace velk {
namespace {

using test::VideoDisplayScene;

struct PathCase {
  const char* fixture;
  bool useipod;
  int subtitleIndex;  // stored choice
  int is264, isaac, sysplay, swVideo, swAudio, swSubtitle;
  bool systemPlayer, engine;  // which players run
};

TEST(VideoDisplayOpen, PathTable) {
  const PathCase cases[] = {
      // H.264 4:2:0 + AAC in MP4: the system player with "useipod" on, the engine with it off.
      {"sample.mp4", true, -1, 1, 1, 1, 0, 0, 0, true, false},
      {"sample.mp4", false, -1, 1, 1, 0, 1, 1, 0, false, true},
      // Other sound, other picture formats, another container: the engine.
      {"h264_mp3.mp4", true, -1, 1, 0, 0, 1, 1, 0, false, true},
      {"h264_422.mp4", true, -1, 0, 1, 0, 1, 1, 0, false, true},
      {"h264_10bit.mp4", true, -1, 0, 1, 0, 1, 1, 0, false, true},
      {"h264_aac.mkv", true, -1, 1, 1, 0, 1, 1, 0, false, true},
      // A chosen embedded subtitle: the system player plays, the engine serves the subtitle.
      {"movtext.mp4", true, 2, 1, 1, 1, 0, 0, 1, true, true},
      // Subtitles off: the system player alone.
      {"movtext.mp4", true, -2, 1, 1, 1, 0, 0, 0, true, false},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + (c.useipod ? " useipod" : " no useipod") + " subtitle " +
                 std::to_string(c.subtitleIndex));
    VideoDisplayScene s;
    DataHelper::setUseIpod(c.useipod);
    auto item = s.record(c.fixture);
    item->setSubtitleIndex(c.subtitleIndex);
    item->setIshw(1);
    s.open(item);
    TAVDecoderShared& r = s.shared();
    EXPECT_EQ(s.screen->getIs264(), c.is264);
    EXPECT_EQ(s.screen->isaac, c.isaac);
    EXPECT_EQ(r.isusing_sysplay.load(), c.sysplay);
    EXPECT_EQ(r.need_sw_video, c.swVideo);
    EXPECT_EQ(r.need_sw_audio, c.swAudio);
    EXPECT_EQ(r.need_sw_subtitle, c.swSubtitle);
    EXPECT_EQ(s.screen->avplayer != nullptr, c.systemPlayer);
    EXPECT_EQ(s.screen->engineRuns(), c.engine);
    if (!c.engine) {
      EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
    }
    // The hardware flag survives only where the MP4 demuxer opened the medium.
    EXPECT_EQ(item->ishw(), std::string(c.fixture).ends_with(".mkv") ? 0 : 1);
    // The renderer is hidden exactly when the system player shows the picture.
    EXPECT_EQ(s.screen->videoView()->isHidden(), c.systemPlayer);
    EXPECT_TRUE(s.owner.ends.empty());
    if (c.systemPlayer) {
      EXPECT_EQ(s.screen->avplayer->url(), platform::av::fileUri(s.root.host(item->mediaPath())));
      EXPECT_TRUE(s.untilSystemPlays());
      // Its view shows its pictures.
      EXPECT_TRUE(s.until([&] { return s.screen->avplayer->picture().image() != nullptr; }));
    }
    if (c.engine && c.swVideo) {
      EXPECT_TRUE(s.untilEnginePlays());
    }
  }
}

TEST(VideoDisplayOpen, StreamWithSystemPlayerMarker) {
  VideoDisplayScene s;
  const std::string address = platform::av::fileUri(test::fixturePath("sysplayer_2s.mp4"));
  auto entry = VideoDisplayScene::streamEntry("Channel", address + "#forsys", ResourceObject::kTypeTV);
  s.screen->StartPlayStreamVideo(entry);
  // The marker is gone from the entry, the record and the player's address.
  EXPECT_EQ(entry->resourceAddress, address);
  ASSERT_NE(s.screen->mediaItem(), nullptr);
  EXPECT_EQ(s.screen->mediaItem()->mediaPath(), address);
  EXPECT_EQ(s.screen->mediaItem()->spItem(), MediaItem::kStream);
  ASSERT_NE(s.screen->avplayer, nullptr);
  EXPECT_EQ(s.screen->avplayer->url(), address);
  EXPECT_EQ(s.shared().isusing_sysplay.load(), 1);
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
  EXPECT_TRUE(s.h.app().isIdleTimerDisabled());  // a TV stream keeps the screen awake
  EXPECT_FALSE(s.screen->positionSlider->isEnabled());
  EXPECT_TRUE(s.untilSystemPlays());
  s.screen->dismiss();
  EXPECT_EQ(s.owner.ends, std::vector<bool>{false});
  EXPECT_EQ(s.screen->mediaItem(), nullptr);  // a stream's record goes with its playback
  EXPECT_FALSE(s.h.app().isIdleTimerDisabled());
}

TEST(VideoDisplayOpen, StreamThroughTheEngine) {
  VideoDisplayScene s;
  auto entry = VideoDisplayScene::streamEntry("Radio", s.devicePath("stream_10s.ts"), ResourceObject::kTypeRadio);
  s.screen->StartPlayStreamVideo(entry);
  EXPECT_EQ(entry->resourceAddress, s.devicePath("stream_10s.ts"));
  EXPECT_EQ(s.shared().isusing_sysplay.load(), 0);
  EXPECT_EQ(s.shared().need_sw_audio + s.shared().need_sw_subtitle, 2);
  EXPECT_EQ(s.screen->avplayer, nullptr);
  // Sound only: the radio picture, the screen may sleep.
  EXPECT_FALSE(s.screen->audioImage->isHidden());
  ASSERT_NE(s.screen->audioImage->image(), nullptr);
  EXPECT_EQ(s.screen->audioImage->image()->name(), "radio.png");
  EXPECT_EQ(s.screen->mediaItem()->videoValid(), 0);
  EXPECT_FALSE(s.h.app().isIdleTimerDisabled());
  EXPECT_TRUE(s.untilEnginePlays());
  s.screen->dismiss();
  // A video stream that may seek: the slider works, the screen stays awake.
  s.screen->StartPlayStreamVideo(
      VideoDisplayScene::streamEntry("Film", s.devicePath("stream_10s.ts"), ResourceObject::kTypeSeekableVideo));
  EXPECT_TRUE(s.screen->positionSlider->isEnabled());
  EXPECT_TRUE(s.h.app().isIdleTimerDisabled());
  EXPECT_TRUE(s.screen->audioImage->isHidden());
}

// A stream of a sound kind (none given, radio, music) that carries pictures plays as sound: the
// engine opens no picture stream of it and draws none, its record's video is not valid, and the
// radio picture stands alone with the loading indicator beside it, not on it. On the system
// player its pictures are not shown either. A TV stream of the same source shows its pictures.
TEST(VideoDisplayOpen, ASoundStreamWithPicturesPlaysAsSound) {
  const std::string file = "stream_10s.ts";  // video and sound
  for (const int type : {ResourceObject::kTypeUnset, ResourceObject::kTypeRadio, ResourceObject::kTypeMusic}) {
    SCOPED_TRACE(type);
    VideoDisplayScene s;
    s.screen->StartPlayStreamVideo(VideoDisplayScene::streamEntry("Sound", s.devicePath(file), type));
    EXPECT_EQ(s.shared().need_sw_video, 0);
    EXPECT_FALSE(s.screen->audioImage->isHidden());
    EXPECT_FALSE(s.screen->loadingView->isHidden());
    EXPECT_FALSE(s.screen->loadingView->frame().intersects(s.screen->audioImage->frame()));
    ASSERT_TRUE(s.untilEnginePlays());
    EXPECT_EQ(s.shared().iVideoProperties.iHasVideo, 0);
    EXPECT_EQ(s.shared().iVideoProperties.iHasAudio, 1);
    EXPECT_EQ(s.screen->mediaItem()->videoValid(), 0);
    s.pump(300);
    EXPECT_EQ(s.screen->videoView()->backingWidth(), 0);  // no picture ring, no picture drawn
    // Turned, the indicator still stands beside the picture.
    ASSERT_TRUE(s.h.rotate(platform::ui::kOrientationLandscapeLeft));
    s.h.window().layoutIfNeeded();
    EXPECT_FALSE(s.screen->loadingView->frame().intersects(s.screen->audioImage->frame()));
    s.screen->dismiss();
  }
  {
    VideoDisplayScene s;
    s.screen->StartPlayStreamVideo(
        VideoDisplayScene::streamEntry("TV", s.devicePath(file), ResourceObject::kTypeTV));
    EXPECT_TRUE(s.screen->audioImage->isHidden());
    ASSERT_TRUE(s.untilEnginePlays());
    EXPECT_EQ(s.shared().iVideoProperties.iHasVideo, 1);
    EXPECT_TRUE(s.until([&] { return s.screen->videoView()->backingWidth() > 0; }));
  }
  {
    VideoDisplayScene s;
    const std::string address = platform::av::fileUri(test::fixturePath("sysplayer_2s.mp4"));
    s.screen->StartPlayStreamVideo(
        VideoDisplayScene::streamEntry("Radio", address + "#forsys", ResourceObject::kTypeRadio));
    ASSERT_NE(s.screen->avplayer, nullptr);
    EXPECT_TRUE(s.screen->avplayer->isHidden());
    EXPECT_FALSE(s.screen->audioImage->isHidden());
  }
}

struct ChoiceCase {
  const char* fixture;
  int storedAudio, storedSubtitle;
  int audio, subtitle;
  std::vector<std::string> tracks;
};

TEST(VideoDisplayOpen, StreamChoicesAfterTheProbe) {
  const ChoiceCase cases[] = {
      // One audio stream: a stored 2 gives way to the first audio stream.
      {"sample.mp4", 2, -1, 1, -1, {"AudioTrack"}},
      // Three audio streams keep the stored 2.
      {"three_audio.mkv", 2, -1, 2, -1, {"AudioTrack", "AudioTrack 2", "AudioTrack 3"}},
      // Titles are shown as they are.
      {"tracks.mkv", -1, -1, 1, 3, {"Main", "Commentary"}},
      // One subtitle stream: "off" survives, any other choice takes the first.
      {"movtext.mp4", -1, -2, 1, -2, {"AudioTrack"}},
      {"movtext.mp4", -1, 5, 1, 2, {"AudioTrack"}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    auto item = s.record(c.fixture);
    item->setAudioIndex(c.storedAudio);
    item->setSubtitleIndex(c.storedSubtitle);
    s.open(item);
    EXPECT_EQ(item->videoIndex(), 0);
    EXPECT_EQ(item->audioIndex(), c.audio);
    EXPECT_EQ(item->subtitleIndex(), c.subtitle);
    EXPECT_EQ(s.screen->trackArray, c.tracks);
  }
}

TEST(VideoDisplayOpen, EqualTrackNamesStayChoosable) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  auto item = s.record("two_audio_untitled.mkv");
  s.open(item);
  // Two untitled tracks: the shown names differ, each maps to its own stream.
  ASSERT_EQ(s.screen->trackArray, (std::vector<std::string>{"AudioTrack", "AudioTrack 2"}));
  EXPECT_EQ(s.screen->trackInfoDic.at("AudioTrack"), 1);
  EXPECT_EQ(s.screen->trackInfoDic.at("AudioTrack 2"), 2);
}

TEST(VideoDisplayOpen, StoredPositionAndTheRememberSetting) {
  {
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    auto item = s.record("play_10s.mp4");
    item->setCurrentTime(4);
    s.open(item);
    EXPECT_EQ(item->currentTime(), 4);  // remembered
  }
  {
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    auto item = s.record("play_10s.mp4");
    item->setCurrentTime(10);  // at the end: from the start
    s.open(item);
    EXPECT_EQ(item->currentTime(), 0);
  }
  {
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    DataHelper::setUseRemember(false);
    auto item = s.record("play_10s.mp4");
    item->setCurrentTime(4);
    s.open(item);
    EXPECT_EQ(item->currentTime(), 0);
  }
}

TEST(VideoDisplayOpen, SoundOnlyFileShowsTheAudioPicture) {
  VideoDisplayScene s;
  // A radio stream first leaves its own picture in the view.
  s.screen->StartPlayStreamVideo(
      VideoDisplayScene::streamEntry("Radio", s.devicePath("stream_10s.ts"), ResourceObject::kTypeRadio));
  s.screen->dismiss();
  for (const char* fixture : {"audio.mp3", "audio.m4a"}) {
    SCOPED_TRACE(fixture);
    s.open(s.record(fixture));
    EXPECT_FALSE(s.screen->audioImage->isHidden());
    ASSERT_NE(s.screen->audioImage->image(), nullptr);
    EXPECT_EQ(s.screen->audioImage->image()->name(), "audio.png");
    EXPECT_GT(s.screen->audioImage->image()->size().width, 0);
    s.screen->dismiss();
  }
  // A file with pictures hides it.
  s.open(s.record("h264_aac.mkv"));
  EXPECT_TRUE(s.screen->audioImage->isHidden());
}

TEST(VideoDisplayOpen, OpeningResetsTheScreen) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  auto item = s.record("audio.m4a");
  s.screen->StartPlayvideoUsingTimer(item);
  // Before the start: the loading indicator, the overlay hidden, speed 1.
  EXPECT_FALSE(s.screen->loadingView->isHidden());
  EXPECT_TRUE(s.screen->loadingView->isAnimating());
  EXPECT_EQ(s.screen->topView->alpha(), 0.0f);
  EXPECT_EQ(s.screen->speedLabel->text(), "1.00X");
  EXPECT_TRUE(s.h.app().isStatusBarHidden());
  EXPECT_EQ(s.hub.lib.videoThread(), nullptr);
  s.h.advance(VideoDisplayViewController::kStartDelay_ms);
  // Sound only: the audio picture shows.
  EXPECT_FALSE(s.screen->audioImage->isHidden());
  EXPECT_TRUE(s.screen->loadingView->isHidden());
  EXPECT_NE(s.hub.lib.videoThread(), nullptr);
  EXPECT_EQ(s.hub.lib.videoParent(), s.screen.get());
  // The screen registered with the hub at its view load.
  EXPECT_EQ(s.hub.videoController().get(), static_cast<PlayerLifecycle*>(s.screen.get()));
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

TEST(VideoDisplayRotation, OrientationAnswers) {
  using namespace platform::ui;
  VideoDisplayScene s;
  VideoDisplayViewController& v = *s.screen;
  // Every orientation but upside down; landscape only with the "lockscreen" setting.
  EXPECT_EQ(v.supportedInterfaceOrientations(), unsigned(kOrientationMaskAllButUpsideDown));
  EXPECT_TRUE(v.shouldAutorotateToInterfaceOrientation(kOrientationPortrait));
  EXPECT_TRUE(v.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft));
  DataHelper::setUseScreenLock(true);
  EXPECT_EQ(v.supportedInterfaceOrientations(), unsigned(kOrientationMaskLandscape));
  EXPECT_FALSE(v.shouldAutorotateToInterfaceOrientation(kOrientationPortrait));
  EXPECT_FALSE(v.shouldAutorotateToInterfaceOrientation(kOrientationPortraitUpsideDown));
  EXPECT_TRUE(v.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeRight));
  // The user's rotation lock refuses every turn.
  v.lockScreen = 1;
  EXPECT_FALSE(v.shouldAutorotate());
  EXPECT_FALSE(v.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeRight));
  v.lockScreen = 0;
  EXPECT_TRUE(v.shouldAutorotate());
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

TEST(VideoDisplayOpen, EngineOpeningStopsASystemPlayerLeftRunning) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  s.open(s.record("sample.mp4"));
  ASSERT_TRUE(s.untilSystemPlays());
  // The owner opens the next medium without closing: the engine plays it alone.
  DataHelper::setUseIpod(false);
  s.open(s.record("play_10s.mp4"));
  EXPECT_EQ(s.screen->avplayer, nullptr);
  EXPECT_TRUE(s.untilEnginePlays());
  s.screen->StartPlayStreamVideo(
      VideoDisplayScene::streamEntry("Radio", platform::av::fileUri(test::fixturePath("sysplayer_2s.mp4")) + "#forsys",
                                     ResourceObject::kTypeRadio));
  ASSERT_TRUE(s.untilSystemPlays());
  s.screen->StartPlayStreamVideo(
      VideoDisplayScene::streamEntry("TV", s.devicePath("stream_10s.ts"), ResourceObject::kTypeTV));
  EXPECT_EQ(s.screen->avplayer, nullptr);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

TEST(VideoDisplayOpen, FileAfterARadioStreamHasItsControlsBack) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(false);
  s.screen->StartPlayStreamVideo(
      VideoDisplayScene::streamEntry("Radio", s.devicePath("stream_10s.ts"), ResourceObject::kTypeRadio));
  EXPECT_TRUE(s.screen->toolView->isHidden());
  EXPECT_FALSE(s.screen->positionSlider->isEnabled());
  s.screen->dismiss();
  s.open(s.record("play_10s.mp4"));
  EXPECT_FALSE(s.screen->toolView->isHidden());
  EXPECT_FALSE(s.screen->leftPane->isHidden());
  EXPECT_TRUE(s.screen->positionSlider->isEnabled());
}

}  // namespace
}  // namespace velk
