// The player screen's once-a-second progress tick (position into the record, time labels, the
// seconds played and the sleep timer), the controls overlay and the information label.
#include "app/data_helper.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "platform/core/strformat.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

// ---- progress tick ----

void VideoDisplayViewController::startProgressTimer() {
  invalidate(ProgressTimer);
  ProgressTimer = scheduleTimer(weakSelf(), kProgressPeriod_ms, true, [this] { ProgressTimerCheck(); });
}

void VideoDisplayViewController::ProgressTimerCheck() {
  if (!isVideoPlaying()) return;
  // Sleep: the seconds played in this playback reached the sleep time.
  if (tickCount == DataHelper::getSleepValue() && DataHelper::useSleep()) {
    stopPlayVideoByDismissing();
    return;  // nothing of this playback plays any more (the owner may have opened the next)
  }
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item) return;
  if (sysplayUsed() && avplayer) {
    if (avplayer->isPlaying()) {
      ++tickCount;
      if (item->currentTime() < item->totalTime()) {
        item->setCurrentTime(static_cast<int>(avplayer->getCurrentPlaybackTimeInSeconds()));
        updateMediaInfo();
        Application::shared().setStatusBarHidden(!showControl);
      } else {
        item->setCurrentTime(item->totalTime());
      }
    }
  } else if (ishared && ishared->iPlaying.load() == 1) {
    if (item->currentTime() < item->totalTime()) {
      int64_t position_ms = ishared->display_pts.load();
      // Sound only: the position follows the audio output.
      if (!item->videoValid() && item->audioValid()) position_ms = ishared->iAudioRefPts.load();
      item->setCurrentTime(static_cast<int>(position_ms / 1000));
      updateMediaInfo();
    } else {
      item->setCurrentTime(item->totalTime());
    }
    ++tickCount;
  }
  if (item->spItem() == MediaItem::kStream) {
    const int s = tickCount;
    playedTimeLabel->setText(s < 3600 ? strformat("%d:%02d", s / 60, s % 60)
                                      : strformat("%d:%d:%02d", s / 3600, s / 60 % 60, s % 60));
  }
}

void VideoDisplayViewController::updateMediaInfo() {
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item) return;
  playedTimeLabel->setText(item->currentLocation());
  remainingTimeLabel->setText(item->remainLength());
  updatePositionWithValue(static_cast<float>(item->currentTime()) / static_cast<float>(item->totalTime()));
}

// ---- the record in the library ----

void VideoDisplayViewController::keepRecordSavedByLibrary() {
  std::shared_ptr<MediaItem> item = mediaItem();
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (!item || !factory || item->spItem() == MediaItem::kStream) return;
  JItemList& used = *factory->usedMediaItems();
  const std::string key = item->storageKey();
  bool listed = false;
  for (std::shared_ptr<JItemData>& entry : used) {
    auto record = std::dynamic_pointer_cast<MediaItem>(entry);
    if (!record || record->spItem() == MediaItem::kFolder || record->storageKey() != key) continue;
    entry = item;
    listed = true;
  }
  if (listed) return;
  // Saved as the owner's save would, without joining the list a browser shows.
  used.push_back(item);
  factory->saveMediaInfos();
  used.pop_back();
}

// ---- controls overlay ----

void VideoDisplayViewController::toggleControls() {
  Application& app = Application::shared();
  std::shared_ptr<MediaItem> item = mediaItem();
  if (showControl) {
    for (View* v : {topView.get(), HUDView.get(), toolView.get(), leftPane.get(), static_cast<View*>(infoLabel.get())})
      v->setAlpha(0);
    for (View* v : {channelView.get(), bView.get(), static_cast<View*>(btnFav.get()), subtitleView.get()})
      v->setHidden(true);
    selectorView->setHidden(true);
    selectorView->setUserInteractionEnabled(false);
    app.setStatusBarHidden(true);
    showControl = 0;
  } else {
    for (View* v : {topView.get(), HUDView.get(), toolView.get(), leftPane.get()}) v->setAlpha(1);
    if (item && item->spItem() == MediaItem::kStream) btnFav->setHidden(false);
    app.setStatusBarHidden(false);
    topView->bringSubviewToFront(toolbar.get());
    view().bringSubviewToFront(topView.get());
    showControl = 1;
  }
  btnAudioTrack->setHidden(trackArray.size() < 2);
  btnSubtitle->setHidden(false);
  btnBrightness->setHidden(false);
  // A cue stays clear of the controls while they show (also while paused, when no tick places it).
  refitSubtitle();
}

void VideoDisplayViewController::startHideTimer() {
  invalidate(hideTimer);
  hideTimer = performAfter(weakSelf(), kHideDelay_ms, [this] { HideTimerCheck(); });
}

void VideoDisplayViewController::HideTimerCheck() {
  hideTimer.reset();
  // After the end was reported the owner closes the screen: a tap that came meanwhile changes
  // nothing (the status bar belongs to the owner's screen again).
  if (endReported_) return;
  toggleControls();
}

void VideoDisplayViewController::stopHideTimer() { invalidate(hideTimer); }

// ---- information label ----

void VideoDisplayViewController::setInfoLabelText(const std::string& text, bool autoHide) {
  infoLabel->setAlpha(1.0f);
  infoLabel->setText(text);
  if (autoHide) startInfoFadeTimer();
}

void VideoDisplayViewController::startInfoFadeTimer() {
  stopInfoFadeTimer();
  fadeTimer = scheduleTimer(weakSelf(), kInfoFade_ms, false, [this] { FadeTimerCheck(); });
}

void VideoDisplayViewController::stopInfoFadeTimer() {
  if (fadeTimer && fadeTimer->isValid()) fadeTimer->invalidate();
  fadeTimer.reset();
}

void VideoDisplayViewController::FadeTimerCheck() {
  // A one-shot timer has been invalidated by its own firing; the timer still being the one
  // kept (not replaced or stopped meanwhile) is what counts.
  if (fadeTimer) {
    fadeTimer->invalidate();
    beginAnimations("FadeAni");
    setAnimationDuration_ms(kInfoFadeAnimation_ms);
    infoLabel->setAlpha(0);
    commitAnimations();
  }
  fadeTimer.reset();
}

}  // namespace velk
