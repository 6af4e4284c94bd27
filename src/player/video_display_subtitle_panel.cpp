// The player screen's subtitle panel (embedded stream choice, delay, external file) and the two
// track choosers' choices.
#include <cmath>
#include <filesystem>

#include "app/app_config.h"
#include "app/data_helper.h"
#include "library/media_item.h"
#include "library/start_view_controller.h"
#include "platform/core/device_paths.h"
#include "platform/core/strformat.h"
#include "platform/ui/string_table.h"
#include "player/st_helper.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

namespace {

constexpr float kSubtitleDelayStep_s = 0.5f;
constexpr int64_t kSubtitlePressRepeat_ms = 100;  // a held delay button steps again
constexpr float kPanelBackgroundAlpha = 0.7f;
constexpr float kPanelBorderWidth = 2.0f;
constexpr float kPanelCornerRadius = 5.0f;
// The panel's size on the phone and on the pad.
constexpr Size kPhonePanelSize{320, 240};
constexpr Size kPadPanelSize{480, 400};

}  // namespace

// ---- the panel ----

void VideoDisplayViewController::btnSubtitleClick() {
  pausePlay();
  subtitleView->setBackgroundColor(Color::white(0, kPanelBackgroundAlpha));
  LayerStyle& layer = subtitleView->layer();
  layer.borderColor = Color::gray();
  layer.borderWidth = kPanelBorderWidth;
  layer.masksToBounds = true;
  layer.cornerRadius = kPanelCornerRadius;
  placeSubtitlePanel();
  subtitleView->setHidden(false);
  if (std::shared_ptr<MediaItem> item = mediaItem())
    txtSubtitleDelay->setText(strformat("%.1f", item->subtitleDelay()));
  lbSubtitleDelay->setText(localizedString("TxtSetSubtitle"));
  lbSubtitleDelay->setTextColor(Color::whiteColor());
  lbSubtitleDelay->setBackgroundColor(Color::clear());
  // Sized before it is filled: the rows fit their texts to the list's width.
  selectorViewController_Subtitle->view().setFrame(Rect(Point{}, subtitleTrackView->bounds().size));
  showSubtitleList();
}

void VideoDisplayViewController::placeSubtitlePanel() {
  // The device's size, centred; its subviews follow through their autoresizing.
  const Size size = AppConfig::isPad() ? kPadPanelSize : kPhonePanelSize;
  const Rect b = view().bounds();
  subtitleView->setFrame(Rect(std::round(b.midX() - size.width / 2), std::round(b.midY() - size.height / 2),
                              size.width, size.height));
}

void VideoDisplayViewController::showSubtitleList() {
  SelectorViewController& chooser = *selectorViewController_Subtitle;
  chooser.setSelectorTitle(localizedString("TxtSelectSubtitle"));
  if (subtitleArray.empty()) return;
  chooser.view().setHidden(false);
  chooser.setSelectorArray(subtitleArray);
  chooser.reloadSelectorList();
  showbView(false);
}

// ---- the choosers' choices ----

void VideoDisplayViewController::selectorDidSelectString(const std::string& name, bool subtitle) {
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!subtitle) {
    selectorViewController_track->view().setHidden(true);
    selectorView->setUserInteractionEnabled(false);
    auto chosen = trackInfoDic.find(name);
    if (!item || chosen == trackInfoDic.end()) return;  // not a track of this medium: stays paused
    item->setAudioIndex(chosen->second);
    restartPlayback(RestartReason::TrackChange);
    return;
  }
  // An embedded stream (or "None", the empty name) replaces a picked file: back to matching by name.
  subtitles.setExternalSubtitle(std::nullopt);
  subtitleView->setHidden(true);
  selectorView->setUserInteractionEnabled(false);
  if (!item) return;
  if (name.empty()) {
    item->setSubtitleIndex(-2);
  } else {
    auto chosen = subtitleInfoDic.find(name);
    if (chosen == subtitleInfoDic.end()) return;
    item->setSubtitleIndex(chosen->second);
  }
  restartPlayback(RestartReason::TrackChange);
}

// ---- delay ----

void VideoDisplayViewController::stepSubtitleDelay(float step_s) {
  subtitleTrackView->setBackgroundColor(Color::clear());
  // A value typed into the field counts from here on.
  const float delay_s = subtitleDelayStep(txtSubtitleDelay->text(), step_s);
  if (std::shared_ptr<MediaItem> item = mediaItem()) item->setSubtitleDelay(delay_s);
  txtSubtitleDelay->setText(strformat("%.1f", delay_s));
}

void VideoDisplayViewController::startSubtitlePress(float step_s) {
  invalidate(subtitlePressTimer);
  subtitlePressTimer = scheduleTimer(weakSelf(), kSubtitlePressRepeat_ms, true, [this, step_s] {
    if (step_s > 0) {
      subtitleTimerIncreaseCheck();
    } else {
      subtitleTimerDecreaseCheck();
    }
  });
}

void VideoDisplayViewController::endSubtitlePress(float step_s) {
  invalidate(subtitlePressTimer);
  subtitlePressTimer.reset();
  stepSubtitleDelay(step_s);
}

void VideoDisplayViewController::btnSubtitleIncreaseDown() { startSubtitlePress(kSubtitleDelayStep_s); }
void VideoDisplayViewController::btnSubtitleIncreaseUp() { endSubtitlePress(kSubtitleDelayStep_s); }
void VideoDisplayViewController::btnSubtitleDecreaseDown() { startSubtitlePress(-kSubtitleDelayStep_s); }
void VideoDisplayViewController::btnSubtitleDecreaseUp() { endSubtitlePress(-kSubtitleDelayStep_s); }
void VideoDisplayViewController::subtitleTimerIncreaseCheck() { stepSubtitleDelay(kSubtitleDelayStep_s); }
void VideoDisplayViewController::subtitleTimerDecreaseCheck() { stepSubtitleDelay(-kSubtitleDelayStep_s); }

// ---- keyboard and closing ----

void VideoDisplayViewController::btnCloseSubtitleClick() {
  txtSubtitleDelay->resignFirstResponder();
  subtitleView->setHidden(true);
}

bool VideoDisplayViewController::textFieldShouldReturn(TextField& field) {
  field.resignFirstResponder();
  return true;
}

void VideoDisplayViewController::textFieldDone() { txtSubtitleDelay->resignFirstResponder(); }

// ---- a subtitle file picked in the browser ----

void VideoDisplayViewController::btnLoadSubtitleClick() {
  DataHelper::saveAllMedia();
  txtSubtitleDelay->resignFirstResponder();
  subtitleView->setHidden(true);
  if (!loadFileController) {
    loadFileController = std::make_shared<StartViewController_IP>();
    loadFileController->setLoadFileMode(true);
    loadFileController->setSubtitleParent(this);
  }
  loadFileController->setCurViewIndex(StartViewController_IP::kFileList);
  pausePlay();
  presentViewController(loadFileController, true);
}

void VideoDisplayViewController::setExternalSubtitle(const std::string& path) {
  // A file over the loader's bound is refused here, so that the subtitles shown before stay.
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(platform::hostPath(path), ec);
  subtitleTooLarge_ = !ec && bytes > StHelper::kMaxFileBytes;
  if (!subtitleTooLarge_) subtitles.setExternalSubtitle(path);
}

void VideoDisplayViewController::loadSubtitleFileFinished() {
  // The picker's listing replaced the library's records: this playback's record is the one kept.
  keepRecordSavedByLibrary();
  lockScreen = 0;
  subtitles.clearText();
  // The restart's subtitle reset makes the loader read the picked file.
  restartPlayback(RestartReason::SubtitleLoad);
  if (subtitleTooLarge_) {
    subtitleTooLarge_ = false;
    if (!subtitleAlert_) subtitleAlert_ = std::make_shared<AlertView>("", "", nullptr, localizedString("BtnOK"));
    subtitleAlert_->setMessage(localizedString("TxtSubtitleTooLarge"));
    subtitleAlert_->show();
  }
}

}  // namespace velk
