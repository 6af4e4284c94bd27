// The view that shows the system player for the player screen: it owns one player made from a
// URL, starts it as soon as the player is ready, reports the end of the item to the screen, and
// offers pause, resume, seek, rate, fill mode, video-track switching, the current time and a still
// of the current picture.
//
// The backing layer is a platform::av::PlayerLayer: the player is attached to it when ready, and
// the layer's frame sink receives its pictures. That sink is the view's own picture (PlayerPicture)
// unless someone sets another: the view paints it in draw(), fitted or filled into its bounds as
// the layer's gravity says, so it shows wherever the view tree is painted (window, external
// screen, headless snapshot). Times are seconds; seeks are exact to
// the nanosecond.
//
// Main thread only. The status and end observations are made once per player and removed at
// stopPlay and when the view goes, so nothing reaches a view that is gone.
#pragma once

#include <memory>
#include <string>

#include "platform/av/player.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"
#include "player/avplayer_picture.h"

namespace velk {

// What the owner of the view (the player screen) receives.
class AVPlayerViewDelegate {
 public:
  virtual ~AVPlayerViewDelegate() = default;
  // The item played to its end.
  virtual void AvPlayerPlaybackDidFinish() = 0;
  // The player failed (while loading or playing) and has stopped; it plays no more.
  virtual void AvPlayerPlaybackDidFail(platform::av::PlayerFailure failure) = 0;
};

class AVPlayerView : public platform::ui::View {
 public:
  static constexpr int kFillModeFit = 1;   // the whole picture, bars where the shapes differ
  static constexpr int kFillModeFill = 2;  // the view filled, the picture cropped

  // A clear view. Make it with std::make_shared (views are shared).
  explicit AVPlayerView(const platform::ui::Rect& frame = platform::ui::Rect());
  ~AVPlayerView() override;

  AVPlayerViewDelegate* del() const { return del_; }
  void setDel(AVPlayerViewDelegate* del) { del_ = del; }
  // What the player plays (a URI); set before initAndPlay.
  const std::string& url() const { return url_; }
  void setUrl(std::string url) { url_ = std::move(url); }
  const std::shared_ptr<platform::av::Player>& mPlayer() const { return mPlayer_; }
  // The player's rate as saved by the last pause; at creation, the new player's rate (0).
  float savedRate() const { return saved_rate_; }
  // Whether the current player became ready (a failure after that broke off a playback).
  bool becameReady() const { return became_ready_; }

  // Makes the player of `url` and watches its status: when ready it is attached to the layer,
  // played, and its end is reported to `del`. A player that fails (before or after ready) stops
  // and its failure is reported to `del` once.
  void initAndPlay();
  // Attaches the player to the backing layer.
  void setPlayer(std::shared_ptr<platform::av::Player> player);
  platform::av::PlayerLayer& playerLayer() { return playerLayer_; }
  // Rate 0; stops listening for the status and the end.
  void stopPlay();
  // saved_rate = the current rate; pause.
  void pauseAvplayer();
  // Play, then rate = saved_rate (so a player paused twice stays paused).
  void continueAvPlay();
  void seekTo(double seconds);
  bool isPlaying() const;
  // The player reached the item's end and was not sought since.
  bool isAtEnd() const;
  // A paused player starts playing at that rate.
  void setPlaybackRate(float rate);
  // 1: fit; 2: fill and crop; other values: nothing.
  void setFillMode(int mode);
  void setVideoGravity(platform::av::VideoGravity gravity);
  // The player's time in seconds; 0 without a player.
  float getCurrentPlaybackTimeInSeconds() const;
  // The picture off (sound and time go on) or on again; nothing without a player.
  void disable_videotrack();
  void enable_videotrack();
  // The item's end: tells `del`.
  void playerItemDidReachEnd();
  // A still of the current picture, scaled down to fit the view's frame; null without a player or
  // before its first picture.
  std::shared_ptr<platform::ui::Image> getScreenshot() const;

  // The picture the view shows (the layer's default frame sink).
  PlayerPicture& picture() { return picture_; }
  void draw(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;

 private:
  // The player's status changed.
  void observeValueForKeyPath(platform::av::PlayerStatus status);
  void removeObservations();

  std::shared_ptr<platform::av::Player> mPlayer_;
  std::string url_;
  float saved_rate_ = 0;
  bool became_ready_ = false;
  AVPlayerViewDelegate* del_ = nullptr;  // not owned
  PlayerPicture picture_;
  platform::av::PlayerLayer playerLayer_;
};

}  // namespace velk
