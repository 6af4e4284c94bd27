// The player screen as the app delegate sees it: what the delegate asks of the player screen
// loaded last when the app leaves and regains the foreground, and when it terminates. The player
// screen implements it and registers itself with the hub when its view loads
// (AppHub::setVideoController).
#pragma once

namespace velk {

class PlayerLifecycle {
 public:
  virtual ~PlayerLifecycle() = default;
  // Publishes the lock-screen information of the current playback.
  virtual void SetBackgroundControlInfo() = 0;
  virtual void pausePlay() = 0;
  // Stops and resumes drawing pictures.
  virtual void donotrefreshscreen() = 0;
  virtual void continueRefreshScreen() = 0;
  // Switches the system player's picture off and on (its sound keeps playing).
  virtual void disable_avplayer_video() = 0;
  virtual void enable_avplayer_video() = 0;
  // The app is going down: the position reached goes into the record and the playback stops, so
  // no engine thread draws or plays any more; the owner is not told (the app saves the records).
  virtual void stopPlayForTerminate() = 0;
};

}  // namespace velk
