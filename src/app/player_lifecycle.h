// The player screen as the app delegate sees it: what the delegate asks of the player screen
// loaded last when the app leaves and regains the foreground. The player screen implements it
// and registers itself with the hub when its view loads (AppHub::setVideoController).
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
};

}  // namespace velk
