/*
 * AVPlayerView drives one platform player through its life: initAndPlay makes it and installs a
 * status handler, observeValueForKeyPath attaches and plays it once it is ready, and the end
 * handler reports the item's end to the delegate. Frames reach picture_ through the layer's frame
 * sink, and picture_'s callback marks the view for redraw so draw() paints the newest one. Every
 * control method checks mPlayer_ first, so each does nothing before initAndPlay. The handlers
 * capture this, so removeObservations must run before the player outlives the view.
 */
#include "player/avplayer_view.h"

namespace velk {

using platform::av::Player;
using platform::av::PlayerStatus;
using platform::av::VideoGravity;

AVPlayerView::AVPlayerView(const platform::ui::Rect& frame)
    : View(frame), picture_([this] { setNeedsDisplay(); }) {
  setBackgroundColor(platform::ui::Color::clear());
  setOpaque(false);
  // The layer keeps a pointer to picture_; it is declared after picture_, so it is destroyed first
  // and never holds a dangling sink.
  playerLayer_.setFrameSink(&picture_);
}

// The handlers capture this, so they are cleared before the view's memory goes.
AVPlayerView::~AVPlayerView() { removeObservations(); }

void AVPlayerView::initAndPlay() {
  // Runs while mPlayer_ is still the previous player, so that player's handlers are cleared before
  // it is replaced.
  removeObservations();
  became_ready_ = false;
  mPlayer_ = Player::create(url_);
  mPlayer_->setAllowsExternalPlayback(true);
  // The handlers capture the view itself: the view removes them before it goes.
  mPlayer_->setStatusHandler([this](PlayerStatus status) { observeValueForKeyPath(status); });
  // The saved rate starts as the new player's rate, so a continueAvPlay before any pause uses it.
  saved_rate_ = mPlayer_->rate();
}

void AVPlayerView::observeValueForKeyPath(PlayerStatus status) {
  if (!mPlayer_) return;
  if (status == PlayerStatus::Failed) {
    removeObservations();  // a failed player reports nothing more
    // Handlers are already gone, so this report is made at most once per player.
    if (del_) del_->AvPlayerPlaybackDidFail(mPlayer_->failure());
    return;
  }
  if (status != PlayerStatus::ReadyToPlay) return;
  became_ready_ = true;
  setPlayer(mPlayer_);
  mPlayer_->play();
  // The end handler is installed only once ready; a player that never becomes ready reports no
  // end.
  mPlayer_->setEndHandler([this] { playerItemDidReachEnd(); });
}

void AVPlayerView::setPlayer(std::shared_ptr<Player> player) {
  // Another player's picture is not this one's.
  if (player != playerLayer_.player()) picture_.clear();
  playerLayer_.setPlayer(std::move(player));
}

void AVPlayerView::draw(platform::ui::Painter& painter, const platform::ui::Rect&) {
  picture_.draw(painter, bounds(), playerLayer_.videoGravity());
}

void AVPlayerView::removeObservations() {
  if (!mPlayer_) return;
  mPlayer_->setStatusHandler(nullptr);
  mPlayer_->setEndHandler(nullptr);
}

void AVPlayerView::stopPlay() {
  if (!mPlayer_) return;
  // Rate 0 leaves saved_rate_ untouched, unlike pauseAvplayer.
  mPlayer_->setRate(0);
  removeObservations();
}

void AVPlayerView::pauseAvplayer() {
  if (!mPlayer_) return;
  // Rate 1.5 is saved here and restored by continueAvPlay; a second pause saves 0.
  saved_rate_ = mPlayer_->rate();
  mPlayer_->pause();
}

void AVPlayerView::continueAvPlay() {
  if (!mPlayer_) return;
  mPlayer_->play();
  // setRate after play overrides play's rate, so a saved 0 leaves the player stopped.
  mPlayer_->setRate(saved_rate_);
}

void AVPlayerView::seekTo(double seconds) {
  if (mPlayer_) mPlayer_->seekTo(seconds);
}

bool AVPlayerView::isPlaying() const { return mPlayer_ && mPlayer_->rate() != 0; }

bool AVPlayerView::isAtEnd() const { return mPlayer_ && mPlayer_->atEnd(); }

void AVPlayerView::setPlaybackRate(float rate) {
  if (mPlayer_) mPlayer_->setRate(rate);
}

void AVPlayerView::setFillMode(int mode) {
  // Any other value, 0 included, leaves the gravity as it is.
  if (mode == kFillModeFit) setVideoGravity(VideoGravity::ResizeAspect);
  else if (mode == kFillModeFill) setVideoGravity(VideoGravity::ResizeAspectFill);
}

// The layer takes the gravity at once; the view reads it each time it draws.
void AVPlayerView::setVideoGravity(VideoGravity gravity) { playerLayer_.setVideoGravity(gravity); }

float AVPlayerView::getCurrentPlaybackTimeInSeconds() const {
  return mPlayer_ ? static_cast<float>(mPlayer_->currentTime_s()) : 0.0f;
}

void AVPlayerView::disable_videotrack() {
  if (mPlayer_) mPlayer_->setVideoEnabled(false);
}

void AVPlayerView::enable_videotrack() {
  if (mPlayer_) mPlayer_->setVideoEnabled(true);
}

void AVPlayerView::playerItemDidReachEnd() {
  if (del_) del_->AvPlayerPlaybackDidFinish();
}

std::shared_ptr<platform::ui::Image> AVPlayerView::getScreenshot() const {
  if (!mPlayer_) return nullptr;
  // The frame's point size, truncated to int, bounds the still's pixel size.
  const platform::ui::Size size = frame().size;
  auto still = mPlayer_->copyStillImage(static_cast<int>(size.width), static_cast<int>(size.height));
  if (!still) return nullptr;
  // The still's own stride is passed, so its rows may be padded.
  return platform::ui::Image::fromRGBX(still->rgbx.data(), still->width, still->height, still->stride);
}

}  // namespace velk
