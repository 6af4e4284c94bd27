// How the player screen meets the rest of the device: the audio session (interruptions, the
// loss of the audio output), remote-control events, the lock screen's now-playing information,
// the app's moves between foreground and background, and the external screen.
#include "app/app_config.h"
#include "app/app_hub.h"
#include "engine/av_decoder_lib.h"
#include "library/media_item.h"
#include "platform/audio/audio_session.h"
#include "platform/av/now_playing.h"
#include "platform/ui/application.h"
#include "platform/ui/touch.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;
namespace audio = platform::audio;
namespace av = platform::av;

namespace {

// The screen that started a playback last. The audio session keeps the user data of its first
// registration only, so its callbacks find the screen here; a screen clears it when it goes.
// Main thread only.
VideoDisplayViewController* g_current_screen = nullptr;

std::shared_ptr<const av::StillImage> stillOf(const Image* image) {
  if (!image) return nullptr;
  const Bitmap& b = image->bitmap();
  if (b.width <= 0 || b.height <= 0) return nullptr;
  auto still = std::make_shared<av::StillImage>();
  still->width = b.width;
  still->height = b.height;
  still->stride = b.width * 4;
  still->rgbx.resize(size_t(still->stride) * b.height);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      const Color c = b.colorAt(x, y);
      uint8_t* p = still->rgbx.data() + size_t(y) * still->stride + size_t(x) * 4;
      p[0] = static_cast<uint8_t>(c.r * 255.0f + 0.5f);
      p[1] = static_cast<uint8_t>(c.g * 255.0f + 0.5f);
      p[2] = static_cast<uint8_t>(c.b * 255.0f + 0.5f);
      p[3] = 0;
    }
  }
  return still;
}

}  // namespace

// ---- audio session ----

VideoDisplayViewController* VideoDisplayViewController::currentPlaybackScreen() { return g_current_screen; }

void VideoDisplayViewController::setupAudioSession() {
  audio::AudioSession& session = audio::AudioSession::shared();
  session.initialize(&VideoDisplayViewController::interruptionListener, this);
  session.addPropertyListener(audio::kAudioSessionProperty_AudioRouteChange, &VideoDisplayViewController::propListener,
                              this);
  const uint32_t category = audio::kAudioSessionCategory_MediaPlayback;
  session.setProperty(audio::kAudioSessionProperty_AudioCategory, sizeof(category), &category);
  session.setActive(true);
  audioSessionListening_ = true;
}

void VideoDisplayViewController::teardownAudioSession() {
  if (audioSessionListening_) {
    audio::AudioSession::shared().removePropertyListenerWithUserData(
        audio::kAudioSessionProperty_AudioRouteChange, &VideoDisplayViewController::propListener, this);
    audioSessionListening_ = false;
  }
  if (g_current_screen == this) g_current_screen = nullptr;
}

void VideoDisplayViewController::becomeCurrentPlaybackScreen() { g_current_screen = this; }

void VideoDisplayViewController::interruptionListener(void* /*userData*/, uint32_t interruptionState) {
  // The user data is the first screen that registered; the playback may belong to another.
  VideoDisplayViewController* screen = g_current_screen;
  if (!screen) return;
  if (interruptionState == audio::kAudioSessionBeginInterruption) screen->pausePlay();
  else if (interruptionState == audio::kAudioSessionEndInterruption) screen->continuePlay();
}

void VideoDisplayViewController::propListener(void* userData, uint32_t propertyID, uint32_t /*dataSize*/,
                                              const void* data) {
  // Every screen listens; only the one that owns the current playback acts.
  if (propertyID != audio::kAudioSessionProperty_AudioRouteChange || !data) return;
  if (userData != g_current_screen || !g_current_screen) return;
  const auto& change = *static_cast<const audio::RouteChangeDictionary*>(data);
  auto reason = change.find(audio::kAudioSession_AudioRouteChangeKey_Reason);
  if (reason == change.end()) return;
  if (static_cast<int32_t>(reason->second) == audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable)
    g_current_screen->pausePlay();
}

// ---- remote control ----

void VideoDisplayViewController::viewDidAppear(bool animated) {
  VideoDisplayScreen::viewDidAppear(animated);
  Application::shared().beginReceivingRemoteControlEvents();
}

void VideoDisplayViewController::remoteControlReceived(const RemoteControlEvent& e) {
  switch (e.subtype) {
    case kRemoteControlPlay:
      continuePlay();
      break;
    case kRemoteControlPause:
      pausePlay();
      break;
    case kRemoteControlTogglePlayPause:
      togglePlayOrPause();
      break;
    case kRemoteControlNextTrack:
      SeekEnd(forwardBtn.get());
      break;
    case kRemoteControlPreviousTrack:
      SeekEnd(backwardBtn.get());
      break;
    default:
      break;
  }
}

// ---- lock screen ----

void VideoDisplayViewController::SetBackgroundControlInfo() {
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item) return;
  const bool stream = item->spItem() == MediaItem::kStream;
  av::NowPlayingInfo info;
  info[av::kMPNowPlayingInfoPropertyPlaybackRate] = static_cast<double>(playSpeed());
  info[av::kMPMediaItemPropertyTitle] = item->itemName();
  info[av::kMPMediaItemPropertyPlaybackDuration] = stream ? kStreamDuration_s : int64_t(item->totalTime());
  info[av::kMPNowPlayingInfoPropertyElapsedPlaybackTime] = stream ? int64_t(tickCount) : int64_t(item->currentTime());
  std::shared_ptr<Image> still;
  if (sysplayUsed()) {
    if (avplayer) still = avplayer->getScreenshot();
  } else if (ishared && ishared->need_sw_video == 1 && eview) {
    still = eview->createSourceImageFromRawData();
  }
  if (auto artwork = stillOf(still.get())) info[av::kMPMediaItemPropertyArtwork] = artwork;
  av::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::move(info));
}

// ---- foreground and background ----

void VideoDisplayViewController::donotrefreshscreen() {
  if (eview) eview->setShouldRefresh(false);
}

void VideoDisplayViewController::continueRefreshScreen() {
  if (eview) eview->setShouldRefresh(true);
}

void VideoDisplayViewController::disable_avplayer_video() {
  if (avplayer) avplayer->disable_videotrack();
}

void VideoDisplayViewController::enable_avplayer_video() {
  if (avplayer) avplayer->enable_videotrack();
}

void VideoDisplayViewController::stopPlayForTerminate() {
  // The playback may belong to another screen than the one loaded last.
  VideoDisplayViewController* screen = currentPlaybackScreen();
  if (!screen) screen = this;
  if (!screen->endReported_) {
    screen->ProgressTimerCheck();  // the position reached, as each second
    screen->keepRecordSavedByLibrary();  // the app saves the records next
  }
  screen->endReported_ = true;
  for (TimerPtr* t : {&screen->startTimer_, &screen->ProgressTimer}) invalidate(*t);
  screen->stopSubtitleTimer();
  screen->StopDefaultPlayer();
  // The engine is the app's, whichever screen it reports to: once stopped, its display thread
  // draws nothing more, and a playback still opening its medium has given everything back.
  if (AvDecoderLib* engine = screen->curDecoder) {
    if (engine->videoThread()) engine->codec_stop();
    engine->waitForRetiredPlayback();
  }
}

// ---- external screen ----

void VideoDisplayViewController::activateTVOut() {
  AppHub* hub = AppConfig::getCurrentInstance();
  bool out = false;
  if (hub) {
    if (sysplayUsed() && avplayer) out = hub->activateTVOut(*avplayer, true);
    else if (eview) out = hub->activateTVOut(*eview, false);
  }
  isTVOutting = out ? 1 : 0;
}

void VideoDisplayViewController::activateScreen() {
  if (!isTVOutting) return;
  Application& app = Application::shared();
  app.setIdleTimerDisabled(false);
  app.setStatusBarHidden(false);
  AppHub* hub = AppConfig::getCurrentInstance();
  if (!hub) return;
  if (sysplayUsed()) {
    if (avplayer) hub->activateDeviceScreen(*avplayer);
  } else if (ishared && ishared->need_sw_video == 1 && eview) {
    hub->activateDeviceScreen(*eview);
    view().addSubview(eview);
    view().sendSubviewToBack(eview.get());
  }
}

}  // namespace velk
