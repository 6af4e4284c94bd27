// The full-screen player. Each screen that opens playback owns one, hands it one medium (a media
// record or a network stream entry) and is told once when that playback ends. The screen chooses
// the path (the system player for H.264 4:2:0 + AAC in MP4 with "useipod" on and for "#forsys"
// streams, the software engine for everything else, the engine beside the system player for an
// embedded subtitle stream), offers the controls, keeps the position in the record, shows
// subtitles, answers the audio session, remote control, lock screen and external screen.
//
// The operations live in several files, one job each:
//   video_display_view_controller.cpp   construction, the views built in code, lifecycle, rotation
//   video_display_open.cpp              opening, probe and path choice, track lists, system-player
//                                       start and stop, stream start, restart, end of playback,
//                                       the engine's callbacks
//   video_display_controls.cpp          play/pause, seeks, speed, channels, volume, brightness,
//                                       zoom, rotation lock, track chooser, favourites
//   video_display_position.cpp          progress tick, sleep, controls overlay, info label
//   video_display_session.cpp           audio session, remote control, lock screen, external screen
//   video_display_subtitle_tick.cpp     the subtitle tick
//   video_display_subtitle_panel.cpp    the subtitle panel, the track choosers' choices
// The system player's pictures are drawn by its view (AVPlayerView), in the view tree.
//
// Threads: everything runs on the main thread, except what the engine calls from its threads:
// drawToScreen (display thread) and the reads mediaItem, mediaLocation, getIs264, playSpeed and
// loadingViewHidden (video thread), which are safe from any thread (see the fields).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/player_lifecycle.h"
#include "app/widgets/selector_view_controller.h"
#include "engine/av_decoder_shared.h"
#include "library/browser_screens.h"
#include "platform/av/volume_view.h"
#include "platform/core/runloop.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_field.h"
#include "platform/ui/timers.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view.h"
#include "player/avplayer_view.h"
#include "player/control_view.h"
#include "player/renderer_screen.h"
#include "player/subtitle_display.h"

namespace velk {

class AvDecoderLib;
class MediaItem;
class ResourceObject;
class StartViewController_IP;
class SubtitleLabel;

class VideoDisplayViewController : public VideoDisplayScreen,
                                   public RendererScreen,
                                   public PlayerLifecycle,
                                   public SelectorParent,
                                   public ControlViewDelegate,
                                   public AVPlayerViewDelegate,
                                   public platform::ui::TextFieldDelegate,
                                   public platform::ui::TapGestureRecognizer::Delegate {
 public:
  // ---- timings ----
  static constexpr int64_t kStartDelay_ms = 500;        // a record plays this long after it is handed over
  static constexpr int64_t kProgressPeriod_ms = 1000;   // position, time labels, sleep count
  static constexpr int64_t kSubtitlePeriod_ms = 100;    // subtitle tick
  static constexpr int64_t kHideDelay_ms = 300;         // a tap toggles the controls this much later
  static constexpr int64_t kInfoFade_ms = 3000;         // the info label fades this long after a text
  static constexpr int64_t kInfoFadeAnimation_ms = 1000;
  static constexpr int64_t kSeekRepeat_ms = 500;        // a held seek button steps again
  static constexpr int64_t kSeekIgnore_ms = 1000;       // slider and drag releases this close count once
  static constexpr int64_t kEndIgnore_ms = 1000;        // system-player ends this close count once
  static constexpr int64_t kSubtitleLoadWait_ms = 20;   // engine stop to system-player stop at a reload
  static constexpr int64_t kSeekSettle_ms = 10;         // engine seek prepared to restarted
  static constexpr int64_t kPanelAnimation_ms = 300;    // channel and brightness panels
  // The duration the lock screen shows for a stream, seconds.
  static constexpr int64_t kStreamDuration_s = 108000;

  // Make it with std::make_shared (screens are shared; timers hold it weakly).
  VideoDisplayViewController();
  ~VideoDisplayViewController() override;

  // ==== Owner side (video_display_open.cpp) ====
  void setVideoDelegate(VideoDisplayDelegate* delegate) override { videoDelegate = delegate; }
  // A file or media-server record; the playback starts kStartDelay_ms later.
  void StartPlayvideoUsingTimer(const std::shared_ptr<MediaItem>& item) override;
  // A network stream, at once; a trailing "#forsys" is removed from the entry's address.
  void StartPlayStreamVideo(const std::shared_ptr<ResourceObject>& entry) override;
  // The close button: ends the playback and tells the owner.
  void dismiss();
  // The user's (or the sleep timer's) end of the playback.
  void stopPlayVideoByDismissing();

  // ==== Opening, probe and path choice (video_display_open.cpp) ====
  // Resets the screen for a new record.
  void PlayVideoInit();
  // The start timer's firing: StartPlayVideo, unless the playback it was set for is gone.
  void PlayVideoTimerCheck(uint64_t playback);
  // Probe, path flags, then the engine and/or the system player; also the restart entry.
  void StartPlayVideo();
  // The system player on a URL from start_s seconds (-1: from the beginning).
  void StartDefaultPlayer(const std::string& url, int start_s);
  void StopDefaultPlayer();
  // After a track choice (the engine stops after the system player) or a subtitle file load (the
  // engine stops first, then kSubtitleLoadWait_ms, then the system player): StartPlayVideo again
  // at the record's position. The owner is not told.
  enum class RestartReason { TrackChange, SubtitleLoad };
  void restartPlayback(RestartReason reason);
  // The system-player view reached its end: with the engine beside it, or when the owner goes on
  // to another medium, the playback ends (reached end); else the screen stays open at the start
  // with the play image.
  void AvPlayerPlaybackDidFinish() override;
  // The system player failed (could not load, broke off, or got no data for its stall limit): the
  // playback ends as the engine's failures end it (the owner told; reached end when it had
  // played, as a failed read), failed for the cause the source gave (failPlayback).
  void AvPlayerPlaybackDidFail(platform::av::PlayerFailure failure) override;
  // The alert of the last failed playback (null before the first).
  platform::ui::AlertView* failureAlert() const { return failureAlert_.get(); }
  // The alert of a refused subtitle file (null before the first).
  platform::ui::AlertView* subtitleAlert() const { return subtitleAlert_.get(); }
  // Ends the playback as failed for that cause: the owner is told, and the user once, by the
  // owner when it explains failures, else by this screen's alert.
  void failPlayback(const PlaybackFailure& failure);
  PlaybackEnd lastPlaybackEnd() const override { return lastEnd_; }

  // ==== Engine side (video_display_open.cpp; the ring and draws come from RendererScreen) ====
  void fillMediaInfo() override;
  void loadStreamMediaStart() override;
  void loadStreamMediaSucceed() override;
  // The end of the playback (every path ends here): screen sleep allowed, status bar shown, the
  // owner told once per playback (and lastPlaybackEnd() says how: closed, finished, or failed,
  // which the engine's end of a playback that never reached its input's end is), the picture back
  // from the external screen, a stream's record dropped; a failure then gets its one alert. When
  // the engine calls it (its own end, on the main thread while its video thread waits), the owner
  // is told at the loop's next turn, after the engine thread is released. An engine playback that
  // stalled on its network source fails as not answering, one whose read failed as unplayable.
  void StopPlayAndSwitchView() override;
  std::shared_ptr<MediaItem> mediaItem() override;
  // Records keep device paths: a local one is opened at its place under the device root; an
  // address with a scheme is used as it stands. Any thread.
  std::string mediaLocation(const std::string& mediaPath) override;
  int getIs264() override { return is264.load(std::memory_order_relaxed); }
  float playSpeed() override { return playSpeed_.load(std::memory_order_relaxed); }
  bool loadingViewHidden() override;
  void setPlaySpeed(float speed) { playSpeed_.store(speed, std::memory_order_relaxed); }

  // ==== Playback controls (video_display_controls.cpp) ====
  void togglePlayOrPause();
  void pausePlay() override;  // also the app delegate's call at resign active
  void continuePlay();
  bool isVideoPlaying();
  void positionStart();
  void positionRepeat();
  void positionEnd();
  void sliderTapped(platform::ui::TapGestureRecognizer& recognizer);
  void SeekStart(platform::ui::View* sender);
  void SeekRepeat();
  void SeekEnd(platform::ui::View* sender);
  void startSeeking() override;
  void forwardByValue(float seconds) override;
  void startPlayAfterForward() override;
  void speedUpClick();
  void speedDownClick();
  void ChannelClick();
  void leftChannelClick();
  void rightChannelClick();
  void addVolume(float delta) override;
  void setIsUpDown(bool up_down) override { isUpDown = up_down; }
  void volumeValueChanged();
  void btnBrightnessClick();
  void showbView(bool show);
  void brightnessValueChanged();
  void btnZoomClick();
  void toggleZoom() override;
  void updateStatusIcon();
  void btnLockClick();
  void btnAudioClick();
  void showTrackList();
  // The audio-track list's panel sized for its titles and the screen's width (again after a turn).
  void placeTrackList();
  void btnFavClick();
  // Slider position 0..1; a ratio that is not a number (a total time of 0) shows 0.
  void updatePositionWithValue(float value);
  bool gestureRecognizerShouldReceiveTouch(platform::ui::TapGestureRecognizer& r,
                                           const platform::ui::Touch& t) override;
  // Rotation (video_display_view_controller.cpp).
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) override;
  bool shouldAutorotate() override { return !lockScreen; }
  unsigned supportedInterfaceOrientations() override;
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;
  void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation o, int64_t duration_ms) override;
  void viewDidLayoutSubviews() override;
  // The loading indicator at the centre, or beside the sound picture while that shows.
  void placeLoadingView();

  // ==== Position, controls overlay and sleep (video_display_position.cpp) ====
  void startProgressTimer();
  void ProgressTimerCheck();
  void updateMediaInfo();
  // Makes the record this screen plays the one the media library saves under its key: a rescan
  // during the playback (the subtitle picker lists a folder) replaces the library's records, and
  // the owner's save would write the replacement's stored state over the position reached. A
  // record the library no longer lists at all is saved at once.
  void keepRecordSavedByLibrary();
  void toggleControls();
  void startHideTimer() override;
  void HideTimerCheck();
  void stopHideTimer() override;
  void setInfoLabelText(const std::string& text, bool autoHide);
  void startInfoFadeTimer();
  void stopInfoFadeTimer();
  void FadeTimerCheck();

  // ==== Audio session, remote control, lock screen, external screen (video_display_session.cpp) ====
  // The audio session's callbacks. Both reach the screen that owns the current playback (not the
  // user data the session kept from the first registration).
  static void interruptionListener(void* userData, uint32_t interruptionState);
  static void propListener(void* userData, uint32_t propertyID, uint32_t dataSize, const void* data);
  // The screen that started the playback last (null when it is gone).
  static VideoDisplayViewController* currentPlaybackScreen();
  bool canBecomeFirstResponder() const override { return true; }
  void viewDidAppear(bool animated) override;
  void remoteControlReceived(const platform::ui::RemoteControlEvent& e) override;
  void SetBackgroundControlInfo() override;
  void donotrefreshscreen() override;
  void continueRefreshScreen() override;
  void disable_avplayer_video() override;
  void enable_avplayer_video() override;
  // Ends the current playback (of whichever screen started it) for the app's termination.
  void stopPlayForTerminate() override;
  // Hands the picture to the external screen at a start (isTVOutting is its answer).
  void activateTVOut();
  // Takes the picture back from the external screen at an end.
  void activateScreen();

  // ==== Subtitles (video_display_subtitle_tick.cpp, video_display_subtitle_panel.cpp) ====
  void resetSubtitle();
  void startSubtitleTimer();
  void stopSubtitleTimer();
  void subtitleTimerCheck();
  void drawSubtitle();
  // Places the cue shown again (the controls showed or hid, the screen turned).
  void refitSubtitle();
  // The controls a cue keeps clear of while they show; none while they are hidden.
  std::optional<SubtitleClearance> subtitleClearance() const;
  void btnSubtitleClick();
  // The subtitle panel at the device's size, centred on the screen.
  void placeSubtitlePanel();
  void showSubtitleList();
  // The two choosers' choice: an audio track (subtitle NO) or an embedded subtitle stream (YES).
  void selectorDidSelectString(const std::string& name, bool subtitle) override;
  void btnSubtitleIncreaseDown();
  void btnSubtitleIncreaseUp();
  void btnSubtitleDecreaseDown();
  void btnSubtitleDecreaseUp();
  void subtitleTimerIncreaseCheck();
  void subtitleTimerDecreaseCheck();
  void btnCloseSubtitleClick();
  bool textFieldShouldReturn(platform::ui::TextField& field) override;
  void textFieldDone();
  void btnLoadSubtitleClick();
  void setExternalSubtitle(const std::string& path) override;
  void loadSubtitleFileFinished() override;

  // ==== Fields (main thread unless said otherwise) ====
  // The owner; not owned.
  VideoDisplayDelegate* videoDelegate = nullptr;
  // The engine front object and its shared record, fixed at view load; the app's.
  AvDecoderLib* curDecoder = nullptr;
  TAVDecoderShared* ishared = nullptr;
  // The system-player view while the system player is in use, else null.
  std::shared_ptr<AVPlayerView> avplayer;
  // 1 when the chosen video stream is "h264" in pixel format 0 (the engine reads it: atomic).
  std::atomic<int> is264{0};
  int isaac = 0;               // 1 when the chosen audio stream is "aac"
  float curVolume = 1.0f;      // 0.0 to 10.0
  char leftMute = 0, rightMute = 0;
  char lockScreen = 0;         // rotation locked by the user
  char isTVOutting = 0;        // the picture went to the external screen at the last start
  char showControl = 0;        // the controls overlay is shown
  char isForward = 0;          // direction of the last seek
  char isUpDown = 0;           // a vertical volume drag runs
  int tickCount = 0;           // seconds played in this playback
  int64_t SeekfinishTime = 0;     // loop time (ms) of the last finished seek
  int64_t defaultFinishTime = 0;  // loop time (ms) of the last accepted system-player end
  std::vector<std::string> trackArray, subtitleArray;        // names shown by the choosers
  std::map<std::string, int> trackInfoDic, subtitleInfoDic;  // shown name -> stream number
  std::shared_ptr<SelectorViewController> selectorViewController_track;
  std::shared_ptr<SelectorViewController> selectorViewController_Subtitle;
  platform::ui::TimerPtr subtitleTimer, ProgressTimer, hideTimer, seekTimer, fadeTimer, subtitlePressTimer;
  // The external loader, the text on screen, the last embedded cue and its hide time, the picked
  // file (subcontent, stContent, lastSt, hiddentime, externalSubtitle).
  SubtitleDisplay subtitles;
  std::shared_ptr<StartViewController_IP> loadFileController;  // the subtitle-file picker
  SubtitleStyle subtitleStyle;  // read from the settings at each start

  // ==== Outlets (built by the view load) ====
  std::shared_ptr<platform::ui::View> dview;  // receives the system-player view
  std::shared_ptr<ControlView> controlView;
  std::shared_ptr<platform::ui::View> HUDView, topView, toolView, leftPane;
  std::shared_ptr<platform::ui::Toolbar> toolbar;
  std::shared_ptr<platform::ui::Label> nameLabel, playedTimeLabel, remainingTimeLabel, infoLabel, speedLabel,
      lbSubtitleDelay;
  std::shared_ptr<platform::ui::Slider> positionSlider, bSlider;
  std::shared_ptr<platform::ui::Button> playOrPauseButton, forwardBtn, backwardBtn, btnZoom, btnRotate, btnFav,
      btnBrightness, btnAudioTrack, btnSubtitle, leftChannel, rightChannel, btnSubtitleIncreaseDelay,
      btnSubtitleDecreaseDelay, btnLoadSubtitle, btnCloseSubtitle, btnClose, btnSpeedUp, btnSpeedDown,
      btnChannel;
  std::shared_ptr<platform::ui::ImageView> audioImage;
  std::shared_ptr<platform::ui::ActivityIndicatorView> loadingView;
  std::shared_ptr<platform::ui::View> bView, channelView, selectorView, subtitleView, subtitleTrackView;
  std::shared_ptr<platform::ui::TextField> txtSubtitleDelay;
  std::shared_ptr<SubtitleLabel> stLabel;
  std::shared_ptr<platform::av::VolumeView> volumeView;
  platform::ui::Slider* volumeViewSlider = nullptr;  // inside volumeView, found at view load
  std::shared_ptr<platform::ui::TapGestureRecognizer> sliderTapRecognizer;

  // ==== Playback bookkeeping ====
  // Names the current playback: changes at every opening (record or stream). Deferred calls
  // (start timer, reload wait, the engine's end) carry it and do nothing for another playback.
  uint64_t playbackId() const { return playbackId_; }
  // Whether the owner was told of this playback's end.
  bool endReported() const { return endReported_; }
  // Whether the engine runs for the playback (any need_sw_* set) and whether the system player
  // is in use.
  bool engineRuns() const;
  bool sysplayUsed() const;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  // Builds every outlet in code and wires the actions.
  void buildInterface(platform::ui::View& root);
  // The portrait-to-landscape turn of the openings with "lockscreen" on.
  void turnToLandscapeIfLocked();
  // Marks a new playback: a fresh id, its end not yet reported.
  void beginPlayback();
  // Ends a playback that the system player took part in: the engine stopped if it runs, iEof =
  // reachedEnd, the system-player view back from the external screen and released, the owner told.
  void endSystemPlayback(bool reachedEnd);
  // Shows (or, while shown, updates) the alert of a failed playback.
  void showFailureAlert(const std::string& title, const std::string& message);
  // Plays the system player on after a pause, or again from the record's position after its end.
  void resumeSystemPlayer();
  // The end of the playback (StopPlayAndSwitchView's body); fromEngine: called by the engine
  // while its video thread waits, so the owner is told at the loop's next turn.
  void finishPlayback(bool fromEngine);
  // The shared part of the two openings' resets (record and stream).
  void resetControlsForOpening();
  // The audio session set-up of the view load and its removal.
  void setupAudioSession();
  void teardownAudioSession();
  // Makes this screen the one the audio session's callbacks reach.
  void becomeCurrentPlaybackScreen();

  // The record being played; read by the engine's video thread.
  mutable std::mutex mediaMutex_;  // guards mediaItem_
  std::shared_ptr<MediaItem> mediaItem_;
  std::atomic<float> playSpeed_{1.0f};  // written on the main thread, read by the video thread
  uint64_t playbackId_ = 0;
  bool endReported_ = true;  // no playback yet
  platform::ui::TimerPtr startTimer_;  // the record's delayed start
  std::shared_ptr<platform::ui::AlertView> failureAlert_;
  // How the playback being ended ends, when its path knows (else finishPlayback works it out);
  // the end last reported.
  std::optional<PlaybackEnd> pendingEnd_;
  PlaybackEnd lastEnd_;
  // A picked subtitle file over the loader's bound, and the alert that says so.
  bool subtitleTooLarge_ = false;
  std::shared_ptr<platform::ui::AlertView> subtitleAlert_;
  bool audioSessionListening_ = false;

  // ---- controls and subtitle panel: state of video_display_controls.cpp and video_display_subtitle_panel.cpp ----
  // Seeks act only on a file record whose playback has not ended (never on a network stream).
  bool seekable();
  // Before a seek: the engine prepared (paused, flushed), the system player paused.
  void prepareSeek();
  // Moves the record's position by delta_s, clamped into the medium, and stores it.
  void stepPosition(int64_t delta_s);
  // Plays on from the record's position on the paths in use and rebuilds the subtitle loader;
  // showPauseImage: the play button shows "HUDPause.png" once the engine plays again.
  void completeSeek(bool showPauseImage);
  // The speed on the 0.1 grid, handed to the system player and shown.
  void applyPlaySpeed(float speed);
  // The channel value of the two mute flags, handed to the engine.
  void applyChannels();
  // Shows (alpha to 1) or hides (alpha to 0) a panel over kPanelAnimation_ms.
  void fadePanel(platform::ui::View& panel, bool show);
  // A delay button held: one step every 0.1 s until released, one more at release.
  void startSubtitlePress(float step_s);
  void endSubtitlePress(float step_s);
  // One delay step: the number in the delay field + step_s becomes the record's delay.
  void stepSubtitleDelay(float step_s);
};

}  // namespace velk
