// The player screen's subtitle tick: every 0.1 s while something plays, the subtitle display
// advances to the playback time and the outlined label shows its text.
#include "app/data_helper.h"
#include "library/media_item.h"
#include "platform/ui/device.h"
#include "player/subtitle_label.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

// Without a record nothing is reset. Otherwise the subtitle state is rebuilt for the record, with
// the settings' subtitle switch.
void VideoDisplayViewController::resetSubtitle() {
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item) return;
  subtitles.resetSubtitle(*item, DataHelper::useSubtitle());
}

void VideoDisplayViewController::startSubtitleTimer() {
  invalidate(subtitleTimer);
  // The old timer is invalidated first, so calling start twice never leaves two repeating timers.
  // The new one fires every kSubtitlePeriod_ms (100 ms) and holds the screen through weakSelf().
  subtitleTimer = scheduleTimer(weakSelf(), kSubtitlePeriod_ms, true, [this] { subtitleTimerCheck(); });
}

void VideoDisplayViewController::stopSubtitleTimer() { invalidate(subtitleTimer); }

void VideoDisplayViewController::subtitleTimerCheck() { drawSubtitle(); }

// The playback time is taken from the system player when it is in use, else from the engine's
// shared record. The cue is then handed to the label only when the tick says so.
void VideoDisplayViewController::drawSubtitle() {
  std::shared_ptr<MediaItem> item = mediaItem();
  // Nothing is drawn without a record or while playback is paused.
  if (!item || !isVideoPlaying()) return;
  double position_ms = 0;
  if (sysplayUsed() && avplayer) {
    // The system player's seconds are cut to whole seconds before turning into milliseconds. For
    // example, 12.7 s becomes 12000 ms, so on this path cues are matched to the second.
    position_ms = static_cast<double>(static_cast<int64_t>(avplayer->getCurrentPlaybackTimeInSeconds())) * 1000.0;
  } else if (ishared) {
    // The engine's display time is read with an atomic load, since its own threads write it. With
    // neither source present the position stays 0.
    position_ms = static_cast<double>(ishared->display_pts.load());
  }
  // The embedded stream is read only while the engine has the medium open and plays.
  AvDecoderLib* engine = ishared && ishared->iVideoProperties.AVDecoderHnd && ishared->iPlaying.load() == 1
                             ? curDecoder
                             : nullptr;
  // When tick answers false, the label keeps what it shows and no layout work is done.
  if (!subtitles.tick(*item, position_ms, engine)) return;
  // The idiom and the clearance are passed on so that the text fits the device and stays off any
  // controls that show.
  const bool phone = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Phone;
  showSubtitleText(*stLabel, subtitles.text(), subtitleStyle, eview->frame(), phone, subtitleClearance());
}

// An empty label is left alone. Otherwise its own text is laid out again against the renderer's
// current frame and the controls showing now.
void VideoDisplayViewController::refitSubtitle() {
  if (stLabel->text().empty()) return;
  const bool phone = Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Phone;
  showSubtitleText(*stLabel, stLabel->text(), subtitleStyle, eview->frame(), phone, subtitleClearance());
}

// While the controls are hidden there is no clearance. Otherwise the cue must stay below the top
// bar, above the highest of the bottom panels, and off the side panels.
std::optional<SubtitleClearance> VideoDisplayViewController::subtitleClearance() const {
  if (!showControl) return std::nullopt;
  // A view counts only when it is not hidden and its alpha is above 0.01, so a panel faded to 0
  // does not push the cue.
  auto shown = [](const View& v) { return !v.isHidden() && v.alpha() > 0.01f; };
  const Rect bounds = stLabel->superview()->bounds();
  SubtitleClearance c;
  c.top_y = shown(*topView) ? topView->frame().maxY() : bounds.y();
  c.bottom_y = bounds.maxY();
  // The lowest top edge wins. At design size the HUD starts at y 272 and the channel panel at y
  // 228, so with both showing bottom_y is 228.
  for (const View* v : {HUDView.get(), channelView.get()})
    if (shown(*v)) c.bottom_y = std::min(c.bottom_y, v->frame().y());
  for (const View* v : {leftPane.get(), bView.get(), toolView.get()})
    if (shown(*v)) c.sides.push_back(v->frame());
  return c;
}

}  // namespace velk
