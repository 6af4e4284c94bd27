// The player screen's controls: speed steps, the seek clamp and the 1 s release rule, the seeks
// and gestures through the touch layer on a playing engine, volume, channels, the track chooser,
// zoom and rotation lock, favourites, and the system player's rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/av/system_volume.h"
#include "platform/ui/image.h"
#include "platform/ui/screen.h"
#include "video_display_engine_play.h"

namespace velk {
namespace {

using test::VideoDisplayScene;
using Ctl = VideoDisplayViewController;

using test::imageName;

// A record handed to the screen whose start (0.5 s later) has not run yet: neither the engine nor
// the system player plays, so the controls act on the record alone. The clock stays before the
// start; the time since the last seek is moved with ageLastSeek.
std::shared_ptr<MediaItem> heldRecord(VideoDisplayScene& s, int current_s, int total_s) {
  auto item = s.record("play_10s.mp4");
  s.screen->StartPlayvideoUsingTimer(item);
  item->setTotalTime(total_s);
  item->setCurrentTime(current_s);
  return item;
}

void ageLastSeek(VideoDisplayScene& s, int64_t ms) { s.screen->SeekfinishTime -= ms; }

// ---- speed ----

struct SpeedCase {
  float from;
  bool up;
  const char* label;
};

TEST(VideoDisplayControls, SpeedSteps) {
  const SpeedCase cases[] = {
      {1.0f, true, "1.10X"},  {1.9f, true, "2.00X"},  {2.0f, true, "2.50X"},  {3.5f, true, "4.00X"},
      {4.0f, true, "4.00X"},  {2.0f, false, "1.90X"}, {2.5f, false, "2.00X"}, {4.0f, false, "3.50X"},
      {0.4f, false, "0.30X"}, {0.3f, false, "0.30X"},
      // A speed a hair under 2.0 (left by arithmetic in floating point) is 2.0: up gives 2.5, not 2.1.
      {1.9999999f, true, "2.50X"},
  };
  VideoDisplayScene s;
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.up ? " up" : " down"));
    s.screen->setPlaySpeed(c.from);
    if (c.up) {
      s.screen->speedUpClick();
    } else {
      s.screen->speedDownClick();
    }
    EXPECT_EQ(s.screen->speedLabel->text(), c.label);
    EXPECT_EQ(s.screen->playSpeed(), std::stof(c.label));
  }
}

TEST(VideoDisplayControls, SpeedRoundTripsStayOnTheGrid) {
  VideoDisplayScene s;
  // From 1.0 up to the top, down to the bottom, and up again to 2.0: every step lands exactly on
  // its grid value (the float nearest to it) and the label shows it.
  const std::vector<std::string> up_from_1 = {"1.10X", "1.20X", "1.30X", "1.40X", "1.50X", "1.60X", "1.70X",
                                              "1.80X", "1.90X", "2.00X", "2.50X", "3.00X", "3.50X", "4.00X"};
  const std::vector<std::string> down_from_4 = {"3.50X", "3.00X", "2.50X", "2.00X", "1.90X", "1.80X", "1.70X",
                                                "1.60X", "1.50X", "1.40X", "1.30X", "1.20X", "1.10X", "1.00X",
                                                "0.90X", "0.80X", "0.70X", "0.60X", "0.50X", "0.40X", "0.30X"};
  auto check = [&](bool up, const std::string& label) {
    if (up) {
      s.screen->speedUpClick();
    } else {
      s.screen->speedDownClick();
    }
    EXPECT_EQ(s.screen->speedLabel->text(), label);
    EXPECT_EQ(s.screen->playSpeed(), std::stof(label)) << label;
  };
  s.screen->setPlaySpeed(1.0f);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (const std::string& label : up_from_1) check(true, label);
    for (const std::string& label : down_from_4) check(false, label);
    // Up from 0.3 to 1.0, and round again.
    for (int i = 19; i >= 13; --i) check(true, down_from_4[i]);
    ASSERT_EQ(s.screen->speedLabel->text(), "1.00X");
  }
  // 2.0 down and up again is 2.0 exactly, so the next step up is 2.5.
  s.screen->setPlaySpeed(2.0f);
  for (int i = 0; i < 10; ++i) s.screen->speedDownClick();
  for (int i = 0; i < 10; ++i) s.screen->speedUpClick();
  EXPECT_EQ(s.screen->playSpeed(), 2.0f);
  check(true, "2.50X");
}

// ---- seeks on the record ----

struct ClampCase {
  const char* what;
  int step_s, current_s, total_s;
  bool forward;
  int expected_s;
};

TEST(VideoDisplayControls, ButtonAndDragSeeksClampIntoTheMedium) {
  const ClampCase cases[] = {
      {"forward past the end stops 10 s before it", 30, 95, 100, true, 90},
      {"backward past the start", 30, 3, 100, false, 0},
      {"a 5 s file: the end less 10 is below 0", 30, 2, 5, true, 0},
      {"no total time", 30, 0, 0, true, 0},
      {"inside the medium", 10, 40, 100, true, 50},
      {"inside, backward", 10, 40, 100, false, 30},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.what);
    VideoDisplayScene s;
    DataHelper::setStepValue(c.step_s);
    auto item = heldRecord(s, c.current_s, c.total_s);
    Ctl& screen = *s.screen;
    // A tap on the button: one step at the release.
    screen.SeekStart(c.forward ? screen.forwardBtn.get() : screen.backwardBtn.get());
    screen.SeekEnd(c.forward ? screen.forwardBtn.get() : screen.backwardBtn.get());
    EXPECT_EQ(item->currentTime(), c.expected_s);
    // A drag move by the same amount from the same start.
    item->setCurrentTime(c.current_s);
    screen.startSeeking();
    screen.forwardByValue(c.forward ? float(c.step_s) : -float(c.step_s));
    EXPECT_EQ(item->currentTime(), c.expected_s);
    EXPECT_EQ(screen.isForward, c.forward ? 1 : 0);
    // The slider shows the position; without a total time it shows the start (never NaN).
    const float ratio = c.total_s > 0 ? float(c.expected_s) / float(c.total_s) : 0.0f;
    EXPECT_FLOAT_EQ(screen.positionSlider->value(), ratio);
    EXPECT_FALSE(std::isnan(screen.positionSlider->value()));
  }
}

TEST(VideoDisplayControls, SlidersReleasedWithinASecondSeekOnce) {
  VideoDisplayScene s;
  auto item = heldRecord(s, 0, 100);
  Ctl& screen = *s.screen;
  // The opening counts as a seek: a release right after it is ignored.
  screen.positionSlider->setValue(0.3f);
  screen.positionEnd();
  EXPECT_EQ(item->currentTime(), 0);
  ageLastSeek(s, Ctl::kSeekIgnore_ms);
  screen.positionSlider->setValue(0.5f);
  screen.positionEnd();
  EXPECT_EQ(item->currentTime(), 50);
  ageLastSeek(s, Ctl::kSeekIgnore_ms - 1);
  screen.positionSlider->setValue(0.2f);
  screen.positionEnd();
  EXPECT_EQ(item->currentTime(), 50);
  ageLastSeek(s, 1);
  screen.positionEnd();
  EXPECT_EQ(item->currentTime(), 20);
  // The drag's release follows the same rule, counting from the slider's seek.
  const int64_t now = s.h.loop().now();
  ageLastSeek(s, Ctl::kSeekIgnore_ms - 1);
  screen.startPlayAfterForward();
  EXPECT_EQ(screen.SeekfinishTime, now - (Ctl::kSeekIgnore_ms - 1));
  ageLastSeek(s, 1);
  screen.startPlayAfterForward();
  EXPECT_EQ(screen.SeekfinishTime, now);
}

TEST(VideoDisplayControls, TapOnTheSliderJumpsThere) {
  VideoDisplayScene s;
  auto item = heldRecord(s, 0, 100);
  Ctl& screen = *s.screen;
  screen.toggleControls();  // the slider takes touches only while the overlay shows
  ageLastSeek(s, Ctl::kSeekIgnore_ms);
  platform::ui::Slider& slider = *screen.positionSlider;
  const platform::ui::Rect b = slider.bounds();
  const platform::ui::Point at = slider.convertPointTo({b.origin.x + b.width() / 4, b.origin.y + b.height() / 2}, nullptr);
  EXPECT_EQ(s.h.tapAt(at), &slider);
  EXPECT_FLOAT_EQ(slider.value(), 0.25f);
  EXPECT_EQ(item->currentTime(), 25);
}

TEST(VideoDisplayControls, StreamsNeverSeek) {
  VideoDisplayScene s;
  DataHelper::setStepValue(30);
  auto entry = std::make_shared<ResourceObject>();
  entry->resourceName = "Channel";
  entry->resourceAddress = s.devicePath("stream_10s.ts");
  entry->rscType = ResourceObject::kTypeSeekableVideo;
  s.screen->StartPlayStreamVideo(entry);
  ASSERT_TRUE(s.untilEnginePlays());
  s.h.advance(Ctl::kSeekIgnore_ms);
  Ctl& screen = *s.screen;
  screen.SeekStart(screen.forwardBtn.get());
  screen.SeekEnd(screen.forwardBtn.get());
  screen.startSeeking();
  screen.forwardByValue(2.0f);
  screen.startPlayAfterForward();
  screen.positionStart();
  screen.positionSlider->setValue(0.5f);
  screen.positionEnd();
  EXPECT_EQ(screen.mediaItem()->currentTime(), 0);
  // Nothing prepared a seek: the engine plays on.
  EXPECT_EQ(s.shared().iPlaying.load(), 1);
  EXPECT_FALSE(screen.seekTimer && screen.seekTimer->isValid());
}

// ---- seeks and gestures on a playing engine ----

// Waits until the engine shows a picture at or after position_ms.
bool untilShownFrom(VideoDisplayScene& s, int64_t position_ms) {
  return s.until([&] { return s.shared().iPlaying.load() == 1 && s.shared().display_pts.load() >= position_ms; });
}

TEST(VideoDisplayControls, GesturesThroughTheTouchLayer) {
  VideoDisplayScene s;
  auto item = test::playOnEngine(s, "play_10s.mp4");
  ASSERT_NE(item, nullptr);
  Ctl& screen = *s.screen;
  platform::ui::View& layer = *screen.controlView;
  const platform::ui::Point c = platform::ui::testing::windowCenter(layer);

  // A drag within 1 s of the opening: the moves step the position, the release is ignored and
  // the engine stays prepared and paused.
  s.h.drag(c, {c.x + 60, c.y}, 3);
  EXPECT_EQ(item->currentTime(), 6);
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
  EXPECT_EQ(screen.infoLabel->text(), "0:06");

  // After the second: a drag right of three moves seeks once, to +6 s, and plays from there.
  s.h.advance(Ctl::kSeekIgnore_ms);
  item->setCurrentTime(0);
  s.h.drag(c, {c.x + 60, c.y}, 3);
  EXPECT_EQ(item->currentTime(), 6);
  EXPECT_EQ(imageName(*screen.playOrPauseButton), "HUDPause.png");
  ASSERT_TRUE(untilShownFrom(s, 6000));

  // A drag left goes back by 2 s a move; released at once after the last seek it is ignored.
  s.h.drag(c, {c.x - 40, c.y}, 2);
  EXPECT_EQ(item->currentTime(), 2);
  EXPECT_EQ(screen.isForward, 0);
  EXPECT_EQ(s.shared().iPlaying.load(), 2);

  // A vertical drag changes the volume by 0.02 a move, up louder, down softer.
  platform::av::SystemVolume::shared().setValue(0.5f);
  screen.curVolume = 0.5f;
  s.h.drag(c, {c.x, c.y - 40}, 4);
  EXPECT_NEAR(screen.curVolume, 0.58f, 1e-4);
  EXPECT_NEAR(platform::av::SystemVolume::shared().value(), 0.58f, 1e-4);
  EXPECT_EQ(screen.infoLabel->text(), "58%");
  s.h.drag(c, {c.x, c.y + 20}, 2);
  EXPECT_NEAR(screen.curVolume, 0.54f, 1e-4);
  EXPECT_EQ(screen.isUpDown, 0);  // the drag is over
  // A volume drag left the position alone.
  EXPECT_EQ(item->currentTime(), 2);
}

TEST(VideoDisplayControls, SliderAndButtonSeeksOnThePlayingEngine) {
  VideoDisplayScene s;
  DataHelper::setStepValue(3);
  auto item = test::playOnEngine(s, "play_10s.mp4");
  ASSERT_NE(item, nullptr);
  Ctl& screen = *s.screen;
  s.h.advance(Ctl::kSeekIgnore_ms);
  screen.toggleControls();  // the slider takes touches only while the overlay shows
  s.h.slide(*screen.positionSlider, 0.5f);
  EXPECT_EQ(item->currentTime(), 5);
  ASSERT_TRUE(untilShownFrom(s, 5000));
  // A second release at once is ignored: the playback stays prepared and paused.
  s.h.slide(*screen.positionSlider, 0.1f);
  EXPECT_EQ(item->currentTime(), 5);
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
  // A button tap always seeks: one step from the record's position, playing again.
  item->setCurrentTime(4);
  screen.SeekStart(screen.forwardBtn.get());
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
  screen.SeekEnd(screen.forwardBtn.get());
  EXPECT_EQ(item->currentTime(), 7);
  ASSERT_TRUE(untilShownFrom(s, 7000));
}

TEST(VideoDisplayControls, HeldSeekButtonStepsEveryHalfSecond) {
  VideoDisplayScene s;
  DataHelper::setStepValue(2);
  auto item = test::playOnEngine(s, "play_10s.mp4");
  ASSERT_NE(item, nullptr);
  Ctl& screen = *s.screen;
  item->setCurrentTime(9);
  screen.SeekStart(screen.backwardBtn.get());
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
  s.h.advance(Ctl::kSeekRepeat_ms);
  EXPECT_EQ(item->currentTime(), 7);
  EXPECT_EQ(screen.playedTimeLabel->text(), "0:07");
  EXPECT_FLOAT_EQ(screen.positionSlider->value(), 0.7f);
  s.h.advance(Ctl::kSeekRepeat_ms);
  EXPECT_EQ(item->currentTime(), 5);
  // The release makes one more step, stops the timer and plays from there.
  screen.SeekEnd(screen.backwardBtn.get());
  EXPECT_EQ(item->currentTime(), 3);
  EXPECT_FALSE(screen.seekTimer && screen.seekTimer->isValid());
  ASSERT_TRUE(untilShownFrom(s, 3000));

  // Held while the playback ends: the stored position stays where the end left it.
  screen.SeekStart(screen.forwardBtn.get());
  screen.dismiss();
  const int ended_at = item->currentTime();
  s.h.advance(Ctl::kSeekRepeat_ms * 3);
  screen.SeekEnd(screen.forwardBtn.get());
  EXPECT_EQ(item->currentTime(), ended_at);
  EXPECT_FALSE(screen.seekTimer && screen.seekTimer->isValid());
}

// ---- volume ----

struct VolumeCase {
  const char* what;
  int need_sw_audio;
  float delta;
  int moves;
  float volume;  // curVolume after the moves
  float system;  // the system volume after the moves
  const char* label;
};

TEST(VideoDisplayControls, VolumeTable) {
  const VolumeCase cases[] = {
      {"engine gain above the system maximum", 1, 0.02f, 10, 1.2f, 1.0f, "120%"},
      {"the system player: no gain above 100%", 0, 0.02f, 10, 1.0f, 1.0f, "100%"},
      {"down from 1.0", 1, -0.02f, 5, 0.9f, 0.9f, "90%"},
      {"down to 0 and no further", 0, -0.02f, 60, 0.0f, 0.0f, "0%"},
      {"up to the engine's limit of 10", 1, 0.5f, 30, 10.0f, 1.0f, "1000%"},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.what);
    VideoDisplayScene s;
    platform::av::SystemVolume::shared().setValue(1.0f);
    s.shared().need_sw_audio = c.need_sw_audio;
    s.shared().fvolume = 1.0f;
    Ctl& screen = *s.screen;
    screen.curVolume = 1.0f;
    screen.setIsUpDown(true);
    for (int i = 0; i < c.moves; ++i) screen.addVolume(c.delta);
    screen.setIsUpDown(false);
    EXPECT_NEAR(screen.curVolume, c.volume, 1e-4);
    EXPECT_NEAR(platform::av::SystemVolume::shared().value(), c.system, 1e-4);
    ASSERT_NE(screen.volumeViewSlider, nullptr);
    EXPECT_NEAR(screen.volumeViewSlider->value(), c.system, 1e-4);
    EXPECT_EQ(screen.infoLabel->text(), c.label);
    EXPECT_EQ(screen.infoLabel->alpha(), 1.0f);
    // The engine's gain goes above 1 only while it decodes the sound.
    EXPECT_NEAR(s.shared().fvolume, c.need_sw_audio && c.volume > 1 ? c.volume : 1.0f, 1e-4);
    // The label fades 3 s later.
    s.h.advance(Ctl::kInfoFade_ms);
    EXPECT_EQ(screen.infoLabel->alpha(), 0.0f);
  }
  platform::av::SystemVolume::shared().setValue(1.0f);
}

TEST(VideoDisplayControls, HardwareVolumeFollowsUnlessDragging) {
  VideoDisplayScene s;
  Ctl& screen = *s.screen;
  screen.curVolume = 1.0f;
  platform::av::SystemVolume::shared().setValue(0.4f);
  EXPECT_FLOAT_EQ(screen.curVolume, 0.4f);
  screen.setIsUpDown(true);
  platform::av::SystemVolume::shared().setValue(0.7f);
  EXPECT_FLOAT_EQ(screen.curVolume, 0.4f);
  screen.setIsUpDown(false);
  platform::av::SystemVolume::shared().setValue(1.0f);
  EXPECT_FLOAT_EQ(screen.curVolume, 1.0f);
}

// ---- channels, panels ----

TEST(VideoDisplayControls, MuteSequence) {
  VideoDisplayScene s;
  Ctl& screen = *s.screen;
  struct Step {
    bool left;
    int channel;
    const char* leftImage;
    const char* rightImage;
  };
  const Step steps[] = {
      {true, 2, "leftmute.png", "right.png"},      // left muted: the right channel on both sides
      {false, 3, "leftmute.png", "rightmute.png"},  // both muted: silence
      {true, 1, "left.png", "rightmute.png"},      // left back: the left channel on both sides
      {false, 0, "left.png", "right.png"},
  };
  for (const Step& step : steps) {
    if (step.left) {
      screen.leftChannelClick();
    } else {
      screen.rightChannelClick();
    }
    EXPECT_EQ(s.shared().audio_lr_channel, step.channel);
    EXPECT_EQ(imageName(*screen.leftChannel), step.leftImage);
    EXPECT_EQ(imageName(*screen.rightChannel), step.rightImage);
  }
}

TEST(VideoDisplayControls, ChannelAndBrightnessPanelsToggle) {
  VideoDisplayScene s;
  Ctl& screen = *s.screen;
  screen.StartPlayvideoUsingTimer(s.record("play_10s.mp4"));
  ASSERT_TRUE(screen.channelView->isHidden());
  screen.ChannelClick();
  EXPECT_FALSE(screen.channelView->isHidden());
  EXPECT_EQ(screen.channelView->alpha(), 1.0f);
  screen.ChannelClick();
  EXPECT_TRUE(screen.channelView->isHidden());
  EXPECT_EQ(screen.channelView->alpha(), 0.0f);

  screen.btnBrightnessClick();
  EXPECT_FALSE(screen.bView->isHidden());
  EXPECT_EQ(screen.bView->alpha(), 1.0f);
  screen.bSlider->setValue(0.8f);
  screen.bSlider->sendActions(platform::ui::kControlEventValueChanged);
  EXPECT_FLOAT_EQ(platform::ui::Screen::main().brightness(), 0.8f);
  screen.btnBrightnessClick();
  EXPECT_TRUE(screen.bView->isHidden());
}

// ---- zoom, rotation lock ----

TEST(VideoDisplayControls, ZoomAndRotationLockIcons) {
  VideoDisplayScene s;
  Ctl& screen = *s.screen;
  screen.StartPlayvideoUsingTimer(s.record("play_10s.mp4"));
  EXPECT_EQ(imageName(*screen.btnZoom), "fullscreen.png");
  screen.startHideTimer();
  screen.btnZoomClick();
  EXPECT_EQ(screen.videoView()->isFull(), 1);
  EXPECT_EQ(imageName(*screen.btnZoom), "normalscreen.png");
  // The double tap's first tap scheduled a controls toggle; the zoom cancels it.
  EXPECT_EQ(screen.hideTimer, nullptr);
  s.h.advance(Ctl::kHideDelay_ms);
  EXPECT_EQ(screen.showControl, 0);
  screen.toggleZoom();
  EXPECT_EQ(screen.videoView()->isFull(), 0);
  EXPECT_EQ(imageName(*screen.btnZoom), "fullscreen.png");

  EXPECT_EQ(imageName(*screen.btnRotate), "rotated.png");
  screen.btnLockClick();
  EXPECT_EQ(screen.lockScreen, 1);
  EXPECT_EQ(imageName(*screen.btnRotate), "rotatelocked.png");
  screen.btnLockClick();
  EXPECT_EQ(imageName(*screen.btnRotate), "rotated.png");
}

struct OrientationCase {
  bool lockSetting;
  char lockScreen;
  bool portrait, upsideDown, landscape;  // shouldAutorotateToInterfaceOrientation
  bool autorotates;
  unsigned mask;
};

TEST(VideoDisplayControls, OrientationAnswers) {
  using namespace platform::ui;
  const OrientationCase cases[] = {
      {false, 0, true, false, true, true, kOrientationMaskAllButUpsideDown},
      {true, 0, false, false, true, true, kOrientationMaskLandscape},
      {false, 1, false, false, false, false, kOrientationMaskAllButUpsideDown},
      {true, 1, false, false, false, false, kOrientationMaskLandscape},
  };
  for (const OrientationCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.lockSetting) + " " + std::to_string(c.lockScreen));
    VideoDisplayScene s;
    DataHelper::setUseScreenLock(c.lockSetting);
    Ctl& screen = *s.screen;
    screen.lockScreen = 0;
    if (c.lockScreen) screen.btnLockClick();
    EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(kOrientationPortrait), c.portrait);
    EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(kOrientationPortraitUpsideDown), c.upsideDown);
    EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft), c.landscape);
    EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeRight), c.landscape);
    EXPECT_EQ(screen.shouldAutorotate(), c.autorotates);
    EXPECT_EQ(screen.supportedInterfaceOrientations(), c.mask);
  }
  EXPECT_EQ(unsigned(kOrientationMaskLandscape), 24u);
}

// ---- audio track ----

TEST(VideoDisplayControls, ChooserDoesNotOpenForOneTrack) {
  VideoDisplayScene s;
  ASSERT_NE(test::playOnEngine(s, "play_10s.mp4"), nullptr);
  Ctl& screen = *s.screen;
  ASSERT_EQ(screen.trackArray.size(), 1u);
  screen.btnAudioClick();
  EXPECT_TRUE(screen.selectorViewController_track->view().isHidden());
  EXPECT_FALSE(screen.selectorView->isUserInteractionEnabled());
  EXPECT_EQ(screen.selectorViewController_track->selectorTitle(), "TxtSelectTrack");
  // The button paused the playback; the chooser that did not open leaves it paused.
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
}

TEST(VideoDisplayControls, TrackChoiceRestartsAtThePosition) {
  VideoDisplayScene s;
  auto item = test::playOnEngine(s, "tracks.mkv");
  ASSERT_NE(item, nullptr);
  Ctl& screen = *s.screen;
  ASSERT_EQ(screen.trackArray, (std::vector<std::string>{"Main", "Commentary"}));
  EXPECT_EQ(item->audioIndex(), 1);

  screen.btnAudioClick();
  SelectorViewController& chooser = *screen.selectorViewController_track;
  EXPECT_FALSE(chooser.view().isHidden());
  EXPECT_TRUE(screen.selectorView->isUserInteractionEnabled());
  EXPECT_FALSE(screen.selectorView->isHidden());
  EXPECT_EQ(screen.selectorView->frame().height(), 2 * 30 + 50);
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
  EXPECT_TRUE(screen.bView->isHidden());

  item->setCurrentTime(1);
  ASSERT_TRUE(s.h.tapRow(chooser.selectorTable(), {0, 1}));
  EXPECT_TRUE(chooser.view().isHidden());
  EXPECT_FALSE(screen.selectorView->isUserInteractionEnabled());
  // The restart plays the chosen stream from the record's position; the owner is not told.
  EXPECT_EQ(item->audioIndex(), 2);
  ASSERT_TRUE(untilShownFrom(s, 1000));
  EXPECT_EQ(s.shared().iVideoProperties.iAudioStreamNum, 2);
  EXPECT_TRUE(s.owner.ends.empty());

  // A second press of the button while the list shows closes it; the playback stays paused.
  screen.btnAudioClick();
  screen.btnAudioClick();
  EXPECT_TRUE(chooser.view().isHidden());
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
}

TEST(VideoDisplayControls, TrackListWidensForLongTitlesWithinTheScreenAndFollowsTurns) {
  using namespace platform::ui;
  // Exact metrics: the rows' bold 20-point text is 10 points a glyph; a row keeps 10 points on
  // each side. The long title needs 380 points: more than the narrowest list (240), less than
  // the room between the side columns (44 each) of a landscape phone (392) or a pad. On the
  // upright 320-wide phone it takes the screen's width but 4 points each side (312) and its
  // long title is set smaller to show whole (16 points: 8 a glyph, 288 for 36 glyphs).
  const std::string long_title = "English commentary with the director";
  for (const auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
    const bool phone = kind == platform::device::DeviceKind::Phone;
    SCOPED_TRACE(phone ? "phone" : "pad");
    VideoDisplayScene s;
    s.h.setDeviceKind(kind);
    s.h.window().layoutIfNeeded();
    heldRecord(s, 0, 10);
    Ctl& screen = *s.screen;
    screen.trackArray = {"Main", long_title};
    screen.btnAudioClick();
    ASSERT_FALSE(screen.selectorViewController_track->view().isHidden());
    for (const auto o : {kOrientationPortrait, kOrientationLandscapeLeft, kOrientationPortrait,
                         kOrientationLandscapeRight}) {
      SCOPED_TRACE("orientation " + std::to_string(o));
      if (o != s.h.window().interfaceOrientation()) {
        ASSERT_TRUE(s.h.rotate(o));
      }
      s.h.window().layoutIfNeeded();
      const float W = screen.view().bounds().width();
      const Rect panel = screen.selectorView->frame();
      const float needed = float(long_title.size()) * 10 + 20;
      const bool narrow = needed > W - 2 * 44;
      EXPECT_EQ(narrow, phone && isPortrait(o));
      EXPECT_EQ(panel.width(), narrow ? W - 8 : std::max(240.0f, needed));
      EXPECT_NEAR(panel.midX(), W / 2, 0.5f);
      EXPECT_EQ(screen.selectorViewController_track->view().frame(), Rect(Point{}, panel.size));
      // Whole in every orientation, smaller where the screen has not the room.
      TableViewCell* row = s.h.cellAt(screen.selectorViewController_track->selectorTable(), IndexPath{0, 1});
      ASSERT_NE(row, nullptr);
      row->layoutIfNeeded();
      const Label& title = row->textLabel();
      EXPECT_EQ(title.text(), long_title);
      EXPECT_EQ(title.font().size, narrow ? 16 : 20);
      EXPECT_GE(title.frame().width(), float(long_title.size()) * title.font().size / 2);
      EXPECT_LE(title.frame().maxX(), row->bounds().width());
    }
  }
}

// ---- favourites ----

struct FavCase {
  const char* what;
  bool sysplay;
  const char* name;  // "" : the entry has none
};

TEST(VideoDisplayControls, FavouritesSaveTheStreamsAddress) {
  const FavCase cases[] = {
      {"the system player keeps its marker", true, "Channel"},
      {"the engine", false, "Radio"},
      {"no name: the address names it", false, ""},
  };
  for (const FavCase& c : cases) {
    SCOPED_TRACE(c.what);
    VideoDisplayScene s;
    const std::string address = c.sysplay ? platform::av::fileUri(test::fixturePath("sysplayer_2s.mp4"))
                                          : s.devicePath("stream_10s.ts");
    auto entry = std::make_shared<ResourceObject>();
    if (*c.name) entry->resourceName = c.name;
    entry->resourceAddress = address + (c.sysplay ? "#forsys" : "");
    entry->rscType = ResourceObject::kTypeTV;
    s.screen->StartPlayStreamVideo(entry);
    const std::string key = *c.name ? c.name : address;
    s.screen->btnFavClick();
    const auto& saved = s.hub.factory.savedStreams();
    ASSERT_EQ(saved.count(key), 1u);
    EXPECT_EQ(saved.at(key), address + (c.sysplay ? "#forsys" : ""));
    EXPECT_EQ(s.screen->infoLabel->text(), "TxtSaveSuccess");
    // The confirmation does not cover the audio image of a sound stream, nor the name below it.
    EXPECT_FALSE(s.screen->infoLabel->frame().intersects(s.screen->audioImage->frame()));
    EXPECT_FALSE(s.screen->infoLabel->frame().intersects(s.screen->nameLabel->frame()));
    s.screen->btnFavClick();
    EXPECT_EQ(s.screen->infoLabel->text(), "TxtSavedAlready");
    EXPECT_EQ(saved.size(), 1u);
    // Written through to the favourites file.
    MediaFactory reread;
    reread.readFavedStreamFromFile();
    EXPECT_EQ(reread.savedStreams(), saved);
  }
}

// ---- the system player ----

TEST(VideoDisplayControls, SpeedChangeStartsThePausedSystemPlayer) {
  VideoDisplayScene s;
  DataHelper::setUseIpod(true);
  s.open(s.record("sample.mp4"));
  ASSERT_TRUE(s.untilSystemPlays());
  Ctl& screen = *s.screen;
  screen.pausePlay();
  ASSERT_FALSE(screen.avplayer->isPlaying());
  screen.speedUpClick();
  EXPECT_TRUE(screen.avplayer->isPlaying());
  EXPECT_FLOAT_EQ(screen.avplayer->mPlayer()->rate(), 1.1f);
  EXPECT_EQ(screen.speedLabel->text(), "1.10X");
  // The zoom switches the system player between fit and fill.
  screen.toggleZoom();
  EXPECT_EQ(screen.avplayer->playerLayer().videoGravity(), platform::av::VideoGravity::ResizeAspectFill);
  screen.toggleZoom();
  EXPECT_EQ(screen.avplayer->playerLayer().videoGravity(), platform::av::VideoGravity::ResizeAspect);
}

}  // namespace
}  // namespace velk
