// The player screen's playback controls: play and pause, the seeks, speed, channels, volume,
// brightness, zoom, the rotation lock, the audio-track chooser and favourites.
#include <cmath>

#include "engine/av_decoder_lib.h"
#include "platform/ui/image_store.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

void VideoDisplayViewController::togglePlayOrPause() {
  if (sysplayUsed() && avplayer) {
    if (avplayer->isPlaying()) {
      playOrPauseButton->setImage(imageNamed("HUDPlay.png"));
      avplayer->pauseAvplayer();
    } else {
      playOrPauseButton->setImage(imageNamed("HUDPause.png"));
      avplayer->continueAvPlay();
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

void VideoDisplayViewController::continuePlay() {
  if (sysplayUsed() && avplayer && !avplayer->isPlaying()) {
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

// ---- the other controls ----

void VideoDisplayViewController::positionStart() {
  // written next
}
void VideoDisplayViewController::positionRepeat() {
  // written next
}
void VideoDisplayViewController::positionEnd() {
  // written next
}
void VideoDisplayViewController::sliderTapped(TapGestureRecognizer&) {
  // written next
}
void VideoDisplayViewController::SeekStart(View*) {
  // written next
}
void VideoDisplayViewController::SeekRepeat() {
  // written next
}
void VideoDisplayViewController::SeekEnd(View*) {
  // written next
}
void VideoDisplayViewController::startSeeking() {
  // written next
}
void VideoDisplayViewController::forwardByValue(float) {
  // written next
}
void VideoDisplayViewController::startPlayAfterForward() {
  // written next
}
void VideoDisplayViewController::speedUpClick() {
  // written next
}
void VideoDisplayViewController::speedDownClick() {
  // written next
}
void VideoDisplayViewController::ChannelClick() {
  // written next
}
void VideoDisplayViewController::leftChannelClick() {
  // written next
}
void VideoDisplayViewController::rightChannelClick() {
  // written next
}
void VideoDisplayViewController::addVolume(float) {
  // written next
}
void VideoDisplayViewController::volumeValueChanged() {
  // written next
}
void VideoDisplayViewController::btnBrightnessClick() {
  // written next
}
void VideoDisplayViewController::showbView(bool) {
  // written next
}
void VideoDisplayViewController::brightnessValueChanged() {
  // written next
}
void VideoDisplayViewController::btnZoomClick() {
  // written next
}
void VideoDisplayViewController::toggleZoom() {
  // written next
}
void VideoDisplayViewController::updateStatusIcon() {
  // written next
}
void VideoDisplayViewController::btnLockClick() {
  // written next
}
void VideoDisplayViewController::btnAudioClick() {
  // written next
}
void VideoDisplayViewController::showTrackList() {
  // written next
}
void VideoDisplayViewController::btnFavClick() {
  // written next
}
bool VideoDisplayViewController::gestureRecognizerShouldReceiveTouch(TapGestureRecognizer&, const Touch&) {
  return false;  // written next
}

}  // namespace velk
