// The player screen's playback controls: play and pause, the seeks, speed, channels, volume,
// brightness, zoom, the rotation lock, the audio-track chooser and favourites.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "app/data_helper.h"
#include "engine/av_decoder_lib.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "network/resource_object.h"
#include "platform/av/system_volume.h"
#include "platform/core/strformat.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_store.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"
#include "platform/ui/window.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

namespace {

// Speeds, in tenths: a step of 0.1 below 2.0 and of 0.5 from 2.0, within 0.3 to 4.0.
constexpr int kSpeedMin_tenths = 3;
constexpr int kSpeedMax_tenths = 40;
constexpr int kSpeedCoarse_tenths = 20;
constexpr int kSpeedFineStep_tenths = 1;
constexpr int kSpeedCoarseStep_tenths = 5;

// A button or drag seek that lands at or past the end stops this far before it.
constexpr int kSeekEndMargin_s = 10;
constexpr float kVolumeMax = 10.0f;
constexpr float kSystemVolumeMax = 1.0f;
constexpr float kTrackRowHeight = 30;
constexpr float kTrackListExtraHeight = 50;
// The audio-track list is at least this wide, and wider for longer titles: beside the side
// columns when they fit there, else over them up to the screen's width (placeTrackList).
constexpr float kTrackListMinWidth = 240;
// The least room a list as wide as the screen leaves at either side.
constexpr float kTrackListScreenMargin = 4;
// The list's own backing: dark enough that a cue behind it (large fonts reach up to it) does not
// show through its rows. Border and corners as the subtitle panel's.
constexpr float kTrackListBackingAlpha = 0.85f;
constexpr float kTrackListBorderWidth = 2.0f;
constexpr float kTrackListCornerRadius = 5.0f;

// The speed's step on the 0.1 grid. The speed is kept on the grid (snapped after every step), so
// a run of steps never drifts: 2.0 down and up again is 2.0, not 1.99999998 followed by 2.1.
float steppedPlaySpeed(float speed, bool up) {
  int tenths = static_cast<int>(std::lround(speed * 10.0f));
  if (up) {
    tenths += tenths < kSpeedCoarse_tenths ? kSpeedFineStep_tenths : kSpeedCoarseStep_tenths;
    tenths = std::min(tenths, kSpeedMax_tenths);
  } else {
    tenths -= tenths > kSpeedCoarse_tenths ? kSpeedCoarseStep_tenths : kSpeedFineStep_tenths;
    tenths = std::max(tenths, kSpeedMin_tenths);
  }
  return static_cast<float>(tenths) / 10.0f;
}

// A position kept inside the medium: at or past the end it becomes the end less the margin, and
// then anything at or below 0 becomes 0 (also with a total time of 0, or a file shorter than the
// margin).
int clampIntoMedium(int64_t position_s, int total_s) {
  if (position_s >= total_s) position_s = int64_t(total_s) - kSeekEndMargin_s;
  if (position_s <= 0) position_s = 0;
  return static_cast<int>(std::min<int64_t>(position_s, INT_MAX));
}

// The slider's ratio of a position; 0 without a total time.
float positionRatio(const MediaItem& item) {
  if (item.totalTime() <= 0) return 0;
  return static_cast<float>(item.currentTime()) / static_cast<float>(item.totalTime());
}

std::string percentText(float volume) { return strformat("%.0f%s", volume * 100.0f, "%"); }

}  // namespace

void VideoDisplayViewController::togglePlayOrPause() {
  if (sysplayUsed() && avplayer) {
    if (avplayer->isPlaying()) {
      playOrPauseButton->setImage(imageNamed("HUDPlay.png"));
      avplayer->pauseAvplayer();
    } else {
      resumeSystemPlayer();
    }
  }
  if (engineRuns() && curDecoder) {
    const int playing = ishared->iPlaying.load();
    if (playing == 1) {
      playOrPauseButton->setImage(imageNamed("HUDPlay.png"));
      curDecoder->codec_pause();
    } else if (playing == 2) {
      playOrPauseButton->setImage(imageNamed("HUDPause.png"));
      curDecoder->codec_continue();
    }
  }
}

void VideoDisplayViewController::pausePlay() {
  if (sysplayUsed() && avplayer && avplayer->isPlaying()) {
    playOrPauseButton->setImage(imageNamed("HUDPlay.png"));
    avplayer->pauseAvplayer();
  }
  if (engineRuns() && curDecoder && ishared->iPlaying.load() == 1) {
    playOrPauseButton->setImage(imageNamed("HUDPlay.png"));
    curDecoder->codec_pause();
  }
}

void VideoDisplayViewController::resumeSystemPlayer() {
  playOrPauseButton->setImage(imageNamed("HUDPause.png"));
  if (!avplayer->isAtEnd()) {
    avplayer->continueAvPlay();
    return;
  }
  // After its end (the screen stayed open): again from the record's position, the start. From the
  // very start a new player reads the item afresh: a seek would ask the server for a part of it,
  // which a server that sends only whole items refuses.
  std::shared_ptr<MediaItem> item = mediaItem();
  const int from_s = item ? item->currentTime() : 0;
  if (from_s <= 0) {
    const std::string url = avplayer->url();  // the old view goes with its player
    StartDefaultPlayer(url, -1);
  } else {
    avplayer->seekTo(from_s);
  }
  avplayer->setPlaybackRate(playSpeed());
  startSubtitleTimer();
}

void VideoDisplayViewController::continuePlay() {
  // A system player at its end is not paused: only the play button starts it again.
  if (sysplayUsed() && avplayer && !avplayer->isPlaying() && !avplayer->isAtEnd()) {
    playOrPauseButton->setImage(imageNamed("HUDPause.png"));
    avplayer->continueAvPlay();
  }
  if (engineRuns() && curDecoder && ishared->iPlaying.load() == 2) {
    playOrPauseButton->setImage(imageNamed("HUDPause.png"));
    curDecoder->codec_continue();
  }
}

bool VideoDisplayViewController::isVideoPlaying() {
  if (ishared && ishared->iPlaying.load() == 1) return true;
  return avplayer && avplayer->isPlaying();
}

void VideoDisplayViewController::updatePositionWithValue(float value) {
  // currentTime / totalTime with a total of 0 is not a number (or infinite): show the start.
  if (!std::isfinite(value)) value = 0;
  positionSlider->setValue(value);
}

// ---- seeks ----

bool VideoDisplayViewController::seekable() {
  std::shared_ptr<MediaItem> item = mediaItem();
  return item && item->spItem() != MediaItem::kStream && !endReported();
}

void VideoDisplayViewController::prepareSeek() {
  if (engineRuns() && curDecoder) curDecoder->codec_seek_prepare();
  if (sysplayUsed() && avplayer) avplayer->pauseAvplayer();
}

void VideoDisplayViewController::stepPosition(int64_t delta_s) {
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item) return;
  item->setCurrentTime(clampIntoMedium(int64_t(item->currentTime()) + delta_s, item->totalTime()));
}

void VideoDisplayViewController::completeSeek(bool showPauseImage) {
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item) return;
  const int position_s = std::max(item->currentTime(), 0);
  if (engineRuns() && curDecoder) {
    // The engine's threads settle on the prepared seek before it starts again.
    std::this_thread::sleep_for(std::chrono::milliseconds(kSeekSettle_ms));
    curDecoder->codec_start(static_cast<int>(std::min<int64_t>(int64_t(position_s) * 1000, INT_MAX)));
    if (showPauseImage) playOrPauseButton->setImage(imageNamed("HUDPause.png"));
  }
  if (sysplayUsed() && avplayer) {
    avplayer->seekTo(position_s);
    avplayer->continueAvPlay();
  }
  resetSubtitle();
}

void VideoDisplayViewController::positionStart() {
  if (!seekable()) return;
  prepareSeek();
}

void VideoDisplayViewController::positionRepeat() {
  // Moving the slider shows nothing until it is released.
}

void VideoDisplayViewController::positionEnd() {
  if (!seekable()) return;
  // A release within a second of the last seek is ignored; the playback stays prepared and paused.
  const int64_t now = platform::MainLoop::main().now();
  if (now - SeekfinishTime < kSeekIgnore_ms) return;
  SeekfinishTime = now;
  std::shared_ptr<MediaItem> item = mediaItem();
  const int total_s = std::max(item->totalTime(), 0);
  const float shown = positionSlider->value();
  const double value = std::isfinite(shown) ? std::clamp(static_cast<double>(shown), 0.0, 1.0) : 0.0;
  item->setCurrentTime(std::clamp(static_cast<int>(value * total_s), 0, total_s));
  completeSeek(false);
}

void VideoDisplayViewController::sliderTapped(TapGestureRecognizer& recognizer) {
  if (!seekable()) return;
  Slider& slider = *positionSlider;
  if (slider.isHighlighted()) return;  // being dragged: the release seeks
  const float width = slider.bounds().width();
  if (width <= 0) return;
  const float x = recognizer.locationInView(&slider).x;
  const float value = slider.minimumValue() + x / width * (slider.maximumValue() - slider.minimumValue());
  slider.setValue(value, true);
  positionEnd();
}

void VideoDisplayViewController::SeekStart(View* sender) {
  if (!seekable()) return;
  isForward = sender == forwardBtn.get();
  prepareSeek();
  invalidate(seekTimer);
  seekTimer = scheduleTimer(weakSelf(), kSeekRepeat_ms, true, [this] {
    if (seekTimer && seekTimer->isValid()) SeekRepeat();
  });
}

void VideoDisplayViewController::SeekRepeat() {
  // A playback that ended while the button was held keeps its last position.
  if (!seekable()) {
    invalidate(seekTimer);
    return;
  }
  const int step_s = DataHelper::getStepValue();
  stepPosition(isForward ? step_s : -int64_t(step_s));
  updateMediaInfo();  // the time labels and the slider
}

void VideoDisplayViewController::SeekEnd(View* sender) {
  if (!seekable()) {
    invalidate(seekTimer);
    return;
  }
  SeekfinishTime = platform::MainLoop::main().now();
  const int step_s = DataHelper::getStepValue();
  stepPosition(sender == forwardBtn.get() ? step_s : -int64_t(step_s));
  invalidate(seekTimer);
  completeSeek(true);
}

void VideoDisplayViewController::startSeeking() {
  if (!seekable()) return;
  prepareSeek();
}

void VideoDisplayViewController::forwardByValue(float seconds) {
  if (!seekable() || !std::isfinite(seconds)) return;
  std::shared_ptr<MediaItem> item = mediaItem();
  isForward = seconds > 0;
  constexpr float kLongestMove_s = 1e9f;  // far beyond any medium, and still an integer
  stepPosition(static_cast<int64_t>(std::clamp(seconds, -kLongestMove_s, kLongestMove_s)));
  setInfoLabelText(item->currentLocation(), true);
  updatePositionWithValue(positionRatio(*item));
}

void VideoDisplayViewController::startPlayAfterForward() {
  if (!seekable()) return;
  // A release within a second of the last seek is ignored; the playback stays prepared and paused.
  const int64_t now = platform::MainLoop::main().now();
  if (now - SeekfinishTime < kSeekIgnore_ms) return;
  SeekfinishTime = now;
  completeSeek(true);
}

// ---- speed ----

void VideoDisplayViewController::applyPlaySpeed(float speed) {
  setPlaySpeed(speed);
  // The engine reads the speed itself.
  if (sysplayUsed() && avplayer) avplayer->setPlaybackRate(speed);
  speedLabel->setText(strformat("%.02fX", speed));
}

void VideoDisplayViewController::speedUpClick() { applyPlaySpeed(steppedPlaySpeed(playSpeed(), true)); }

void VideoDisplayViewController::speedDownClick() { applyPlaySpeed(steppedPlaySpeed(playSpeed(), false)); }

// ---- channels ----

void VideoDisplayViewController::fadePanel(View& panel, bool show) {
  if (show) {
    panel.setHidden(false);
    animate(kPanelAnimation_ms, [&panel] { panel.setAlpha(1); });
  } else {
    animate(kPanelAnimation_ms, [&panel] { panel.setAlpha(0); });
    panel.setHidden(true);
  }
  refitSubtitle();  // the cue keeps clear of the panel
}

void VideoDisplayViewController::ChannelClick() { fadePanel(*channelView, channelView->isHidden()); }

void VideoDisplayViewController::applyChannels() {
  // 0 none muted, 1 right muted, 2 left muted, 3 both.
  const int channel = (leftMute ? 2 : 0) | (rightMute ? 1 : 0);
  if (curDecoder) curDecoder->setChannel(channel);
}

void VideoDisplayViewController::leftChannelClick() {
  leftMute = !leftMute;
  leftChannel->setImage(imageNamed(leftMute ? "leftmute.png" : "left.png"));
  applyChannels();
}

void VideoDisplayViewController::rightChannelClick() {
  rightMute = !rightMute;
  rightChannel->setImage(imageNamed(rightMute ? "rightmute.png" : "right.png"));
  applyChannels();
}

// ---- volume ----

void VideoDisplayViewController::addVolume(float delta) {
  if (!std::isfinite(delta)) return;
  const float v = std::clamp(curVolume + delta, 0.0f, kVolumeMax);
  platform::av::SystemVolume& system = platform::av::SystemVolume::shared();
  // The slider first: the volume view then sees the system volume at the slider's value and
  // sends no change of its own.
  if (v <= kSystemVolumeMax) {
    if (volumeViewSlider) volumeViewSlider->setValue(v);
    system.setValue(volumeViewSlider ? volumeViewSlider->value() : v);
  } else {
    if (volumeViewSlider) volumeViewSlider->setValue(kSystemVolumeMax);
    system.setValue(kSystemVolumeMax);
    // Above the system maximum only the engine's gain goes on.
    if (!ishared || !ishared->need_sw_audio) {
      setInfoLabelText(percentText(kSystemVolumeMax), true);
      return;
    }
    if (curDecoder) curDecoder->setVolume(v);
  }
  curVolume = v;
  setInfoLabelText(percentText(v), true);
}

void VideoDisplayViewController::volumeValueChanged() {
  if (isUpDown || !volumeViewSlider) return;
  curVolume = volumeViewSlider->value();
}

// ---- brightness ----

void VideoDisplayViewController::btnBrightnessClick() { showbView(bView->isHidden()); }

void VideoDisplayViewController::showbView(bool show) { fadePanel(*bView, show); }

void VideoDisplayViewController::brightnessValueChanged() { Screen::main().setBrightness(bSlider->value()); }

// ---- zoom and rotation lock ----

void VideoDisplayViewController::btnZoomClick() { toggleZoom(); }

void VideoDisplayViewController::toggleZoom() {
  eview->setIsFull(eview->isFull() ? 0 : 1);
  const bool full = eview->isFull() != 0;
  if (sysplayUsed()) {
    if (avplayer) avplayer->setFillMode(full ? AVPlayerView::kFillModeFill : AVPlayerView::kFillModeFit);
  } else if (ishared && ishared->need_sw_video == 1 && ishared->iPlaying.load() == 2) {
    eview->refreshScreen();  // the still picture at the new scale
  }
  stopHideTimer();
  updateStatusIcon();
}

void VideoDisplayViewController::updateStatusIcon() {
  btnZoom->setImage(imageNamed(eview->isFull() ? "normalscreen.png" : "fullscreen.png"));
  btnRotate->setImage(imageNamed(lockScreen ? "rotatelocked.png" : "rotated.png"));
}

void VideoDisplayViewController::btnLockClick() {
  lockScreen = !lockScreen;
  updateStatusIcon();
  // Released, the screen takes the orientation the device was turned to meanwhile.
  if (!lockScreen)
    if (Window* window = view().window()) window->attemptRotationToDeviceOrientation();
}

// ---- audio track ----

void VideoDisplayViewController::btnAudioClick() {
  pausePlay();
  showTrackList();
}

void VideoDisplayViewController::showTrackList() {
  SelectorViewController& chooser = *selectorViewController_track;
  chooser.setSelectorTitle(localizedString("TxtSelectTrack"));
  if (trackArray.size() <= 1) {
    chooser.view().setHidden(true);
    return;
  }
  if (chooser.view().isHidden()) {
    // Filled by placeTrackList below, once it has its width.
    chooser.view().setHidden(false);
    chooser.setSelectorArray(trackArray);
  } else {
    chooser.view().setHidden(true);
  }
  View& list = chooser.view();
  list.setBackgroundColor(Color::white(0, kTrackListBackingAlpha));
  list.layer().borderColor = Color::gray();
  list.layer().borderWidth = kTrackListBorderWidth;
  list.layer().cornerRadius = kTrackListCornerRadius;
  list.layer().masksToBounds = true;
  placeTrackList();
  selectorView->setHidden(false);
  selectorView->setUserInteractionEnabled(true);
  showbView(false);
}

void VideoDisplayViewController::placeTrackList() {
  if (!selectorViewController_track) return;
  SelectorViewController& chooser = *selectorViewController_track;
  // As wide as its longest title needs, centred, up to the screen's width but for a margin (a
  // wide list lies over the side columns while it is open); the list sets any title still too
  // long smaller.
  const float screen_width = view().bounds().width();
  Rect frame = selectorView->frame();
  frame.size.width =
      std::max(kTrackListMinWidth, std::min(chooser.fittingWidth(), screen_width - 2 * kTrackListScreenMargin));
  frame.origin.x = std::round((screen_width - frame.size.width) / 2);
  frame.size.height = static_cast<float>(trackArray.size()) * kTrackRowHeight + kTrackListExtraHeight;
  selectorView->setFrame(frame);
  chooser.adjustFrameSize(selectorView->bounds().size);
  if (!chooser.view().isHidden()) chooser.reloadSelectorList();  // the rows' texts fit the new width
}

// ---- favourites ----

void VideoDisplayViewController::btnFavClick() {
  std::shared_ptr<MediaItem> item = mediaItem();
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (!item || !factory) return;
  if (item->itemName().empty()) item->setItemName(item->mediaPath());
  const std::string name = item->itemName();
  std::map<std::string, std::string>& saved = factory->savedStreams();
  const bool already = saved.count(name) != 0;
  // The system player's streams keep their marker, so they open on it again.
  saved[name] = sysplayUsed() ? item->mediaPath() + std::string(kSystemPlayerMarker) : item->mediaPath();
  factory->saveFavedStreamToFile();
  setInfoLabelText(localizedString(already ? "TxtSavedAlready" : "TxtSaveSuccess"), true);
}

bool VideoDisplayViewController::gestureRecognizerShouldReceiveTouch(TapGestureRecognizer&, const Touch&) {
  return false;
}

}  // namespace velk
