// Opening a medium on the player screen: the reset, the probe and the choice between the system
// player and the engine, the track lists, the system player's start and stop, network streams,
// the restart after a track or subtitle change, and the end of a playback.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numbers>

#include <fcntl.h>
#include <unistd.h>

#include "app/app_config.h"
#include "app/app_hub.h"
#include "app/data_helper.h"
#include "avdecoder/open_rules.h"
#include "engine/av_decoder_lib.h"
#include "library/media_item.h"
#include "network/resource_object.h"
#include "network/screens/playback_failure.h"
#include "platform/av/player.h"
#include "platform/av/system_volume.h"
#include "platform/core/device_paths.h"
#include "platform/core/memory_policy.h"
#include "platform/core/strformat.h"
#include "platform/ui/application.h"
#include "platform/ui/image_store.h"
#include "platform/ui/screen.h"
#include "platform/ui/string_table.h"
#include "player/subtitle_label.h"
#include "player/video_display_view_controller.h"

namespace velk {

using namespace platform::ui;

namespace {

bool codecIs(const char* codec, const char* name) { return codec && std::strcmp(codec, name) == 0; }

// The name shown for a stream: its title or the kind's default, made unique among the names
// already listed by appending the stream's number (two untitled tracks stay both choosable).
std::string shownName(const char* title, const char* fallback, int stream, const std::map<std::string, int>& taken) {
  std::string name = title && *title ? title : fallback;
  while (taken.count(name)) name = strformat("%s %d", name.c_str(), stream);
  return name;
}

// A local file the process is not allowed to open for reading (its permissions forbid it).
bool forbiddenToRead(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EACCES || errno == EPERM;
}

// Why the system player failed, in the causes the user is told: the source's own words (a status,
// no connection, no ranges) where it gave them; a network source that broke off or went silent
// as not answering.
PlaybackFailure systemPlayerFailure(platform::av::PlayerFailure failure, const platform::av::SourceError& source,
                                    bool network) {
  using platform::av::PlayerFailure;
  PlaybackFailure out;
  out.stream = network;
  if (failure == PlayerFailure::Source) {
    if (source.seek_refused) {
      out.kind = PlaybackFailure::Kind::NoRange;
    } else if (source.http_status >= 400) {
      out = failureOfHttpStatus(source.http_status);
      out.stream = network;
    } else if (source.unreachable) {
      out.kind = PlaybackFailure::Kind::Unreachable;
    } else if (network) {
      out.kind = PlaybackFailure::Kind::NotAnswering;
    }
  } else if (failure == PlayerFailure::Stalled && network) {
    out.kind = PlaybackFailure::Kind::NotAnswering;
  }
  return out;
}

void styleRoundedButton(Button& b, const Color& title, const Color& background) {
  b.setTitleColor(title);
  b.setBackgroundColor(background);
  b.layer().cornerRadius = 3;
  b.setClipsToBounds(true);
}

}  // namespace

// ---- bookkeeping ----

std::shared_ptr<MediaItem> VideoDisplayViewController::mediaItem() {
  std::lock_guard<std::mutex> lk(mediaMutex_);
  return mediaItem_;
}

std::string VideoDisplayViewController::mediaLocation(const std::string& mediaPath) {
  return !mediaPath.empty() && mediaPath[0] == '/' ? platform::hostPath(mediaPath) : mediaPath;
}

bool VideoDisplayViewController::loadingViewHidden() { return !loadingView || loadingView->isHidden(); }

bool VideoDisplayViewController::engineRuns() const {
  return ishared && (ishared->need_sw_video || ishared->need_sw_audio || ishared->need_sw_subtitle);
}

bool VideoDisplayViewController::sysplayUsed() const { return ishared && ishared->isusing_sysplay.load() != 0; }

void VideoDisplayViewController::beginPlayback() {
  ++playbackId_;
  endReported_ = false;
  // A subtitle file picked during an earlier playback is not this one's.
  subtitles.clear();
  invalidate(startTimer_);
  becomeCurrentPlaybackScreen();
}

// ---- openings ----

void VideoDisplayViewController::StartPlayvideoUsingTimer(const std::shared_ptr<MediaItem>& item) {
  view();  // the view load fixes the engine and the outlets
  {
    std::lock_guard<std::mutex> lk(mediaMutex_);
    mediaItem_ = item;
  }
  beginPlayback();
  PlayVideoInit();
  const uint64_t playback = playbackId_;
  startTimer_ = performAfter(weakSelf(), kStartDelay_ms, [this, playback] { PlayVideoTimerCheck(playback); });
}

void VideoDisplayViewController::PlayVideoTimerCheck(uint64_t playback) {
  // A start set for a playback that was closed (or replaced) meanwhile does nothing.
  if (playback != playbackId_ || endReported_) return;
  startTimer_.reset();
  StartPlayVideo();
}

void VideoDisplayViewController::resetControlsForOpening() {
  setPlaySpeed(1.0f);
  for (View* v : {topView.get(), HUDView.get(), toolView.get(), leftPane.get()}) v->setAlpha(0);
  for (View* v : {channelView.get(), bView.get()}) {
    v->setAlpha(0);
    v->setHidden(true);
  }
  bSlider->setValue(Screen::main().brightness());
  rightChannel->setImage(imageNamed("right.png"));
  leftChannel->setImage(imageNamed("left.png"));
  leftMute = rightMute = 0;
  Rect c = channelView->frame();
  c.origin.x = HUDView->frame().origin.x;
  channelView->setFrame(c);
  showControl = 0;
  Rect t = topView->frame();
  t.origin.y = 20;
  topView->setFrame(t);
  Application::shared().setStatusBarHidden(true);
  lockScreen = 0;
  btnRotate->setImage(imageNamed("rotated.png"));
  eview->setIsFull(0);
  btnZoom->setImage(imageNamed("fullscreen.png"));
  playOrPauseButton->setImage(imageNamed("HUDPause.png"));
  controlView->setControllerDel(this);
  SeekfinishTime = defaultFinishTime = platform::MainLoop::main().now();
}

void VideoDisplayViewController::PlayVideoInit() {
  loadingView->setHidden(false);
  loadingView->startAnimating();
  subtitles.clearText();
  audioImage->setHidden(true);
  placeLoadingView();
  resetControlsForOpening();
  // A stream played before hid the side panels and, unless it could seek, disabled the slider.
  leftPane->setHidden(false);
  toolView->setHidden(false);
  positionSlider->setEnabled(true);
  trackArray.clear();
  subtitleArray.clear();
  if (!selectorViewController_track) {
    selectorViewController_track = std::make_shared<SelectorViewController>();
    selectorViewController_track->setSelectorParent(this);
    selectorViewController_track->setUseNoneOption(false);
    addChildViewController(selectorViewController_track);
    selectorView->addSubview(selectorViewController_track->viewPtr());
    selectorViewController_track->adjustFrameSize(selectorView->bounds().size);
  }
  if (!selectorViewController_Subtitle) {
    selectorViewController_Subtitle = std::make_shared<SelectorViewController>();
    selectorViewController_Subtitle->setSelectorParent(this);
    selectorViewController_Subtitle->setUseNoneOption(true);
    selectorViewController_Subtitle->setIsSubtitle(true);
    addChildViewController(selectorViewController_Subtitle);
    subtitleTrackView->addSubview(selectorViewController_Subtitle->viewPtr());
  }
  selectorViewController_track->setSelectorArray(trackArray);
  selectorViewController_Subtitle->setSelectorArray(subtitleArray);
  selectorViewController_track->view().setHidden(true);
  selectorView->setUserInteractionEnabled(false);
  speedLabel->setText(strformat("%.02fX", playSpeed()));
  tickCount = 0;
  if (!DataHelper::useRemember()) {
    if (auto item = mediaItem()) item->setCurrentTime(0);
  }
  stLabel->setText("");
  turnToLandscapeIfLocked();
}

void VideoDisplayViewController::turnToLandscapeIfLocked() {
  if (!DataHelper::useScreenLock()) return;
  Rect c = channelView->frame();
  c.origin.x = HUDView->frame().origin.x + (AppConfig::isPad() ? 30 : 50);
  channelView->setFrame(c);
  // The interface as the window shows it: the status bar says landscape once the view is turned,
  // and a view turned before is turned afresh.
  if (interfaceOrientation() != kOrientationPortrait) return;
  Application::shared().setStatusBarOrientation(kOrientationLandscapeRight);
  View& root = view();
  root.setTransformAngle(0);
  root.setTransformAngle(std::numbers::pi_v<float> / 2);
  const Rect screen = Screen::main().bounds();
  Rect b = root.bounds();
  b.size = AppConfig::isPad() ? Size{1024, 768}
                              : Size{std::max(screen.width(), screen.height()), std::min(screen.width(), screen.height())};
  root.setBounds(b);
}

void VideoDisplayViewController::StartPlayVideo() {
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item || !curDecoder || !ishared) return;
  eview->Opengl_Clear_Screen();
  SetBackgroundControlInfo();
  btnFav->setHidden(true);
  styleRoundedButton(*btnFav, Color::whiteColor(), Color::white(0.5f, 0.5f));
  styleRoundedButton(*btnLoadSubtitle, Color::black(), Color::white(0.6f, 1.0f));
  playOrPauseButton->setImage(imageNamed("HUDPause.png"));
  subtitleStyle = SubtitleStyle::fromSettings();
  txtSubtitleDelay->setText(strformat("%f", item->subtitleDelay()));
  playedTimeLabel->setText(item->currentLocation());
  remainingTimeLabel->setText(item->remainLength());
  btnLoadSubtitle->setTitle(localizedString("TxtLoadSubtitle"));

  // Probe: it reports to the screen that asks (fillMediaInfo). A playback the owner left running
  // is stopped first: the probe and the next playback reuse the engine's record.
  if (curDecoder->videoThread()) curDecoder->codec_stop();
  curDecoder->setVideoParent(this);
  curDecoder->codec_get_preview(item.get());
  if (!item->videoValid() && !item->audioValid()) {
    // Nothing in it plays: the playback ends at once, and says why rather than just closing.
    PlaybackFailure failure;
    failure.stream = open_rules::isNetworkAddress(item->mediaPath());
    if (!failure.stream && forbiddenToRead(mediaLocation(item->mediaPath())))
      failure.kind = PlaybackFailure::Kind::Unreadable;
    pendingEnd_ = PlaybackEnd{PlaybackEnd::How::Failed, failure};
    finishPlayback(false);
    return;
  }
  // Sound without pictures shows the audio picture (a radio stream before may have left its own).
  const bool soundOnly = item->audioValid() && !item->videoValid();
  if (soundOnly) audioImage->setImage(imageNamed("audio.png"));
  audioImage->setHidden(!soundOnly);
  placeLoadingView();

  // Which path plays which kind.
  TAVDecoderShared& r = *ishared;
  const bool useipod = DataHelper::useIpod();
  const StreamTitle* table = curDecoder->FileStreamInfo();
  const int streams = curDecoder->totalstreamnum();
  auto codecOf = [&](int i) -> const char* { return table && i >= 0 && i < streams ? table[i].codec_name : nullptr; };
  is264 = 0;
  r.isusing_sysplay = 0;
  if (item->videoIndex() >= 0) {
    r.need_sw_video = 1;
    is264 = codecIs(codecOf(item->videoIndex()), "h264") && r.iVideoProperties.avctx_pix_fmt == 0 ? 1 : 0;
  } else {
    r.need_sw_video = 0;
  }
  isaac = 0;
  if (item->audioIndex() >= 0) {
    r.need_sw_audio = 1;
    isaac = codecIs(codecOf(item->audioIndex()), "aac") ? 1 : 0;
  } else {
    r.need_sw_audio = 0;
  }
  r.need_sw_subtitle = item->subtitleIndex() >= 0 ? 1 : 0;
  if (r.iVideoProperties.is_mp4) {
    if (useipod && is264 && isaac) {
      r.isusing_sysplay = 1;
      r.need_sw_video = r.need_sw_audio = 0;
    }
  } else {
    item->setIshw(0);
  }

  resetSubtitle();
  if (subtitles.hasExternalFile()) r.need_sw_subtitle = 0;
  stLabel->setText("");
  if (item->currentTime() >= item->totalTime()) item->setCurrentTime(0);

  selectorView->setUserInteractionEnabled(false);
  curVolume = platform::av::SystemVolume::shared().value();
  curDecoder->setVolume(curVolume);
  volumeView->setShowsRouteButton(true);

  // A system player left from an earlier playback never plays beside the engine.
  if (!sysplayUsed()) StopDefaultPlayer();
  if (engineRuns()) {
    infoLabel->setAlpha(0);
    if (r.need_sw_video) eview->setHidden(false);
    curDecoder->codec_init(this);
    loadingView->setHidden(true);
    loadingView->stopAnimating();
  }
  if (sysplayUsed()) {
    if (!r.need_sw_video) eview->setHidden(true);
    const std::string path = item->mediaPath();
    const std::string url = path.rfind("http", 0) == 0 ? path : platform::av::fileUri(mediaLocation(path));
    StartDefaultPlayer(url, item->currentTime());
  }
  tickCount = 0;
  startProgressTimer();
  startSubtitleTimer();
  activateTVOut();
  eview->setHidden(sysplayUsed());
}

void VideoDisplayViewController::fillMediaInfo() {
  trackArray.clear();
  subtitleArray.clear();
  trackInfoDic.clear();
  subtitleInfoDic.clear();
  std::shared_ptr<MediaItem> item = mediaItem();
  if (!item || !curDecoder) return;
  if (item->ishw() != 0 && item->ishw() != 1) item->setIshw(0);

  const StreamTitle* table = curDecoder->FileStreamInfo();
  const int streams = table ? curDecoder->totalstreamnum() : 0;
  int audioStreams = 0, subtitleStreams = 0;
  for (int i = 0; i < streams; ++i) {
    if (table[i].type == 1) ++audioStreams;
    if (table[i].type == 2) ++subtitleStreams;
  }
  item->setVideoIndex(-1);
  if (audioStreams <= 1) item->setAudioIndex(-1);
  if (subtitleStreams == 0 || (subtitleStreams == 1 && item->subtitleIndex() != -2)) item->setSubtitleIndex(-1);

  for (int i = 0; i < streams; ++i) {
    const StreamTitle& s = table[i];
    switch (s.type) {
      case 0:
        if (item->videoIndex() == -1) item->setVideoIndex(i);
        break;
      case 1: {
        if (item->audioIndex() == -1) item->setAudioIndex(i);
        const std::string name = shownName(s.title, "AudioTrack", i, trackInfoDic);
        trackArray.push_back(name);
        trackInfoDic[name] = i;
        break;
      }
      case 2: {
        if (item->subtitleIndex() == -1) item->setSubtitleIndex(i);
        const std::string name = shownName(s.title, "SubTitile", i, subtitleInfoDic);
        subtitleArray.push_back(name);
        subtitleInfoDic[name] = i;
        break;
      }
      default:
        break;
    }
  }
  if (selectorViewController_track) selectorViewController_track->setSelectorArray(trackArray);
  if (selectorViewController_Subtitle) selectorViewController_Subtitle->setSelectorArray(subtitleArray);
}

// ---- the system player ----

void VideoDisplayViewController::StartDefaultPlayer(const std::string& url, int start_s) {
  StopDefaultPlayer();
  avplayer = std::make_shared<AVPlayerView>(eview->frame());
  avplayer->setIdentifier("avplayer");
  avplayer->setDel(this);
  avplayer->setUrl(url);
  avplayer->initAndPlay();
  avplayer->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  if (Screen::screens().size() > 1) {
    isTVOutting = 1;  // the external screen takes it at the hand-over
  } else {
    dview->addSubview(avplayer);
  }
  avplayer->setFrame(eview->frame());
  loadingView->setHidden(true);
  loadingView->stopAnimating();
  if (start_s >= 0) avplayer->seekTo(start_s);
  setInfoLabelText(localizedString("TxtUseIpod"), true);
  avplayer->setHidden(false);
  eview->setHidden(true);
}

void VideoDisplayViewController::StopDefaultPlayer() {
  if (!avplayer) return;
  avplayer->setDel(nullptr);
  avplayer->stopPlay();
  avplayer->removeFromSuperview();
  avplayer.reset();
  platform::releaseFreedMemory();  // what the system player's threads freed goes back to the system
}

// ---- network streams ----

void VideoDisplayViewController::StartPlayStreamVideo(const std::shared_ptr<ResourceObject>& entry) {
  if (!entry) return;
  view();
  beginPlayback();
  eview->Opengl_Clear_Screen();
  selectorView->setUserInteractionEnabled(false);
  resetControlsForOpening();
  leftPane->setHidden(true);
  toolView->setHidden(true);
  const std::string name = entry->resourceName.value_or("");
  nameLabel->setText(name);
  btnFav->setHidden(true);
  styleRoundedButton(*btnFav, Color::whiteColor(), Color::white(0.5f, 0.5f));

  const int type = entry->rscType;
  const bool pictures = entry->hasPictures();
  if (pictures) Application::shared().setIdleTimerDisabled(true);
  positionSlider->setEnabled(type == ResourceObject::kTypeSeekableVideo);
  playedTimeLabel->setText("");
  remainingTimeLabel->setText("");

  bool sysplay = false;
  if (entry->resourceAddress.ends_with(kSystemPlayerMarker)) {
    std::string address = entry->resourceAddress;
    for (size_t at; (at = address.find(kSystemPlayerMarker)) != std::string::npos;)
      address.erase(at, kSystemPlayerMarker.size());
    entry->resourceAddress = address;
    sysplay = true;
  }

  auto item = std::make_shared<MediaItem>();
  item->setItemName(name);
  item->setMediaPath(entry->resourceAddress);
  item->setSpItem(MediaItem::kStream);
  item->setAudioInfo("");
  item->setVideoInfo("");
  item->setAudioValid(1);
  item->setVideoValid(1);
  item->setSubtitleIndex(-1);
  if (pictures) {
    nameLabel->setHidden(true);
    audioImage->setHidden(true);
    setInfoLabelText(name, true);
  } else {
    nameLabel->setHidden(false);
    audioImage->setHidden(false);
    audioImage->setImage(imageNamed("radio.png"));
    item->setVideoValid(0);
  }
  placeLoadingView();
  {
    std::lock_guard<std::mutex> lk(mediaMutex_);
    mediaItem_ = item;
  }
  loadingView->setHidden(false);
  loadingView->startAnimating();
  turnToLandscapeIfLocked();

  if (!curDecoder || !ishared) return;
  TAVDecoderShared& r = *ishared;
  is264 = 0;
  if (sysplay) {
    if (curDecoder->videoThread()) curDecoder->codec_stop();  // one playback at a time
    r.isusing_sysplay = 1;
    r.need_sw_video = r.need_sw_audio = r.need_sw_subtitle = 0;
    StartDefaultPlayer(entry->resourceAddress, -1);
    // A sound stream plays as sound: pictures it carries are not shown.
    if (!pictures) avplayer->setHidden(true);
  } else {
    StopDefaultPlayer();
    r.isusing_sysplay = 0;
    // A sound stream plays as sound: the engine opens no picture stream of it.
    r.need_sw_video = pictures ? 1 : 0;
    r.need_sw_audio = r.need_sw_subtitle = 1;
    curDecoder->codec_init(this);
    curVolume = platform::av::SystemVolume::shared().value();
    curDecoder->setVolume(curVolume);
  }
  eview->setHidden(sysplay);
  tickCount = 0;
  startProgressTimer();
  activateTVOut();
}

// ---- restart ----

void VideoDisplayViewController::restartPlayback(RestartReason reason) {
  if (endReported_) return;  // the playback is over; nothing to restart
  lockScreen = 0;
  if (reason == RestartReason::TrackChange) {
    stopSubtitleTimer();
    if (sysplayUsed()) StopDefaultPlayer();
    if (engineRuns() && curDecoder) curDecoder->codec_stop();
    StartPlayVideo();
    return;
  }
  if (engineRuns() && curDecoder) curDecoder->codec_stop();
  const uint64_t playback = playbackId_;
  performAfter(weakSelf(), kSubtitleLoadWait_ms, [this, playback] {
    // A close (or another opening) during the wait wins over the reload.
    if (playback != playbackId_ || endReported_) return;
    if (sysplayUsed()) StopDefaultPlayer();
    StartPlayVideo();
  });
}

// ---- end of playback ----

void VideoDisplayViewController::dismiss() { stopPlayVideoByDismissing(); }

void VideoDisplayViewController::stopPlayVideoByDismissing() {
  if (!endReported_) pendingEnd_ = PlaybackEnd{};  // closed by the user
  stopSubtitleTimer();
  subtitles.setExternalSubtitle(std::nullopt);
  lockScreen = 0;
  subtitleView->setHidden(true);
  invalidate(startTimer_);
  if (sysplayUsed() && avplayer) {
    if (isTVOutting) {
      if (AppHub* hub = AppConfig::getCurrentInstance()) hub->activateDeviceScreen(*avplayer);
    }
    StopDefaultPlayer();
  }
  if (engineRuns() && curDecoder) curDecoder->codec_stop();
  // The engine reads ahead: its end-of-input flag may already be set while the user watches the
  // last seconds. A close is never the medium's end (the owner must not go on to the next one).
  if (ishared) ishared->iEof = 0;
  finishPlayback(false);
}

void VideoDisplayViewController::AvPlayerPlaybackDidFinish() {
  const int64_t now = platform::MainLoop::main().now();
  if (now - defaultFinishTime < kEndIgnore_ms) return;
  defaultFinishTime = now;
  stopSubtitleTimer();
  std::shared_ptr<MediaItem> item = mediaItem();
  if (item) item->setCurrentTime(0);
  // The system player alone, with nothing to follow: the screen stays open at the start until the
  // user closes it, showing that nothing plays.
  const bool engine = engineRuns() && curDecoder;
  if (!engine && !(videoDelegate && videoDelegate->playsOnAfterEnd())) {
    playOrPauseButton->setImage(imageNamed("HUDPlay.png"));
    updateMediaInfo();  // the time labels and the slider at the start
    return;
  }
  endSystemPlayback(true);
}

void VideoDisplayViewController::AvPlayerPlaybackDidFail(platform::av::PlayerFailure failure) {
  if (endReported_ || !avplayer) return;
  const platform::av::SourceError source =
      avplayer->mPlayer() ? avplayer->mPlayer()->sourceError() : platform::av::SourceError{};
  failPlayback(systemPlayerFailure(failure, source, open_rules::isNetworkAddress(avplayer->url())));
}

void VideoDisplayViewController::failPlayback(const PlaybackFailure& failure) {
  if (endReported_) return;
  pendingEnd_ = PlaybackEnd{PlaybackEnd::How::Failed, failure};
  stopSubtitleTimer();
  if (avplayer) {
    // A system-player playback that had begun and broke off ends as the engine's failed read does
    // (the owner may go on); one that never began as a medium the engine cannot open.
    endSystemPlayback(avplayer->becameReady());
    return;
  }
  if (engineRuns() && curDecoder) curDecoder->codec_stop();
  if (ishared) ishared->iEof = 0;
  finishPlayback(false);
}

void VideoDisplayViewController::endSystemPlayback(bool reachedEnd) {
  if (engineRuns() && curDecoder) curDecoder->codec_stop();
  if (ishared) ishared->iEof = reachedEnd ? 1 : 0;
  if (avplayer && isTVOutting) {
    if (AppHub* hub = AppConfig::getCurrentInstance()) hub->activateDeviceScreen(*avplayer);
  }
  StopDefaultPlayer();
  finishPlayback(false);
}

void VideoDisplayViewController::showFailureAlert(const std::string& title, const std::string& message) {
  if (!failureAlert_) failureAlert_ = std::make_shared<AlertView>(title, message, nullptr, localizedString("BtnOK"));
  failureAlert_->setTitle(title);
  failureAlert_->setMessage(message);
  failureAlert_->show();
}

void VideoDisplayViewController::StopPlayAndSwitchView() {
  // The engine's own end. A network source that stopped sending fails as the system player's
  // stall watch fails it, a read that failed midway as a medium that cannot be played; either is
  // told once, as every failure is.
  const EngineEnd end = ishared ? ishared->endKind() : EngineEnd::None;
  if (!endReported_ && (end == EngineEnd::Stalled || end == EngineEnd::Failed)) {
    PlaybackFailure failure;
    failure.kind = end == EngineEnd::Stalled ? PlaybackFailure::Kind::NotAnswering : PlaybackFailure::Kind::CannotPlay;
    std::shared_ptr<MediaItem> item = mediaItem();
    failure.stream = item && (item->spItem() == MediaItem::kStream || open_rules::isNetworkAddress(item->mediaPath()));
    pendingEnd_ = PlaybackEnd{PlaybackEnd::How::Failed, failure};
  }
  finishPlayback(true);
}

void VideoDisplayViewController::finishPlayback(bool fromEngine) {
  Application& app = Application::shared();
  app.setIdleTimerDisabled(false);
  app.setStatusBarHidden(false);
  app.setStatusBarStyle(kStatusBarStyleBlackTranslucent);
  invalidate(startTimer_);
  // A tap just before the end must not show the controls (and the status bar) over the owner's
  // screen once the player is gone.
  stopHideTimer();
  // This playback's picture comes back and a stream's record goes before the owner is told:
  // the owner may open the next medium at once, which nothing here may touch afterwards.
  activateScreen();
  std::shared_ptr<MediaItem> item = mediaItem();
  if (item && item->spItem() == MediaItem::kStream) {
    std::lock_guard<std::mutex> lk(mediaMutex_);
    mediaItem_.reset();
  }
  if (endReported_) {
    pendingEnd_.reset();
    return;
  }
  endReported_ = true;
  // A picked subtitle file belongs to this playback only, whichever way it ends.
  subtitles.setExternalSubtitle(std::nullopt);
  const bool reachedEnd = ishared && ishared->iEof.load() != 0;
  // How it ended: as its path said; else played out, or, when the engine ended a playback that
  // never reached the end of its input, failed (its input could not be opened).
  PlaybackEnd end;
  if (pendingEnd_) {
    end = *pendingEnd_;
  } else if (reachedEnd) {
    end.how = PlaybackEnd::How::Finished;
  } else if (fromEngine) {
    end.how = PlaybackEnd::How::Failed;
    end.failure.stream = item && (item->spItem() == MediaItem::kStream || open_rules::isNetworkAddress(item->mediaPath()));
  }
  pendingEnd_.reset();
  lastEnd_ = end;
  const std::string title = item ? item->itemName() : "";
  // A medium played to the end plays from the start next time (the last tick left its last
  // second as the position). Set before the owner saves the records.
  if (reachedEnd && item) item->rewindIfNearEnd();
  keepRecordSavedByLibrary();
  // The owner first (it may dismiss this screen), then the one alert of a failure, unless the
  // owner says it itself.
  auto tell = [this, reachedEnd, end, title] {
    if (videoDelegate) videoDelegate->playEnded(reachedEnd);
    if (end.how != PlaybackEnd::How::Failed) return;
    if (videoDelegate && videoDelegate->explainsFailures()) return;
    showFailureAlert(title, playbackFailureMessage(end.failure));
  };
  if (fromEngine) {
    // The engine's video thread waits for this call: the owner is told after it was released.
    std::weak_ptr<void> weak = weakSelf();
    platform::MainLoop::main().post([weak, tell] {
      if (auto keep = weak.lock()) tell();
    });
  } else {
    tell();
  }
}

// ---- the engine's stream notices ----

void VideoDisplayViewController::loadStreamMediaStart() {
  loadingView->setHidden(false);
  loadingView->startAnimating();
}

void VideoDisplayViewController::loadStreamMediaSucceed() {
  if (loadingView->isHidden()) return;
  loadingView->stopAnimating();
  loadingView->setHidden(true);
}

}  // namespace velk
