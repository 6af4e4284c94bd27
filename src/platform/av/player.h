// The system player: plays one URI through GStreamer's playbin, shaped like the platform's player.
//
//   auto player = Player::create(fileUri("/path/clip.mp4"));
//   player->setStatusHandler([&](PlayerStatus s) { if (s == PlayerStatus::ReadyToPlay) player->play(); });
//   player->setEndHandler([&] { ... });
//
// Loading starts at creation (the pipeline goes to PAUSED). The status becomes ReadyToPlay at the
// first ASYNC_DONE after that, reported once; an error (a bad URI, an unreadable file, a source
// that breaks off or data that cannot be decoded, before or after ready) makes it Failed, and so
// does a source that delivers nothing for the stall limit while the player loads or plays: a
// failed player stops, never plays again and never reports an end; failure() says why.
// The rate is the platform's: 0 paused, anything above plays at that speed (a flushing seek from
// the current position sets the segment's rate, so 2.0 plays twice as fast); the end of the item
// pauses the player (rate 0) and is reported once per play-through: after it, only a seekTo
// starts a new one (play or a rate change at the end report nothing more).
//
// Pictures go through an I420 appsink to a FrameSink on the main loop; switching the video track
// off drops them in our sink (clearing playbin's video flag at run time would stop the end of
// stream from arriving). Audio: autoaudiosink in the app, `fakesink sync=true` in tests.
//
// Threads: every method runs on the main loop's thread (MainLoop::main() at creation). GStreamer's
// bus and appsink callbacks, and the player's stall watch thread, only post to that loop and never
// wait. A player must die before its loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/av/frame_sink.h"

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace velk::platform {
class MainLoop;
}

namespace velk::platform::av {

enum class PlayerStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

// Why a player failed.
enum class PlayerFailure {
  None,     // it has not failed
  Source,   // the item could not be reached or read (a missing file, a server gone or refusing)
  Media,    // what arrived cannot be played (not a medium, damaged, no decoder)
  Stalled,  // nothing arrived for the stall limit while loading or playing
};

// What a source said as it failed (a Source failure): the HTTP status of a refused request, or that
// its host could not be reached, or that it could not move within the item where the medium
// needed it (a server refusing ranges). All clear when it said nothing more.
struct SourceError {
  int http_status = 0;  // 100 and above: the server's status; 0 none
  bool unreachable = false;
  bool seek_refused = false;
};

// Where the sound goes: the desktop's audio (autoaudiosink) or nowhere, paced in real time
// (fakesink sync=true: tests, machines without sound).
enum class AudioOutput { Automatic, Fake };

// Sets the thread count of a libav video decoder (an element whose factory is "avdec_*" and that
// has "max-threads") to a small bound; other elements are left as they are. Every player applies
// it to the elements its playbin makes.
void boundDecoderThreads(GstElement* element);

// A file path as a URI ("file:///..."); empty when the path cannot be made absolute.
std::string fileUri(const std::string& path);

// For the process's end, once every player is gone and every thread of the caller's own has been
// joined. GStreamer's streaming threads outlive their pipelines in GLib's thread pools and end
// there on their own, detached, so a process that exits right after a playback would exit while
// they are still ending. This stops them all and waits, at most limit_ms, until the calling thread
// is the process's only one. False when other threads remain at the limit.
bool endStreamingThreads(int64_t limit_ms);

class Player : public std::enable_shared_from_this<Player> {
 public:
  // How long a loading or playing player may go without data reaching its sinks before it fails
  // as Stalled.
  static constexpr int64_t kStallLimit_ms = 12000;
  // The stall limit of players made from now on (tests shorten it); at or below 0, kStallLimit_ms.
  static void setDefaultStallLimit_ms(int64_t limit_ms);
  static int64_t defaultStallLimit_ms();

  // The audio output of players made without one (Fake until the app sets Automatic).
  static void setDefaultAudioOutput(AudioOutput output);
  static AudioOutput defaultAudioOutput();

  // A player of the URI, loading on MainLoop::main(). Never null.
  static std::shared_ptr<Player> create(const std::string& uri);
  static std::shared_ptr<Player> create(const std::string& uri, AudioOutput audio);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  const std::string& uri() const { return uri_; }
  PlayerStatus status() const { return status_; }
  // Why the status is Failed; None otherwise.
  PlayerFailure failure() const { return failure_; }
  // What the source said, for a Source failure.
  const SourceError& sourceError() const { return source_error_; }
  // Called on the main loop when the status changes (to ReadyToPlay once, or to Failed).
  void setStatusHandler(std::function<void(PlayerStatus)> handler) { status_handler_ = std::move(handler); }
  // Called on the main loop when the item has played to its end.
  void setEndHandler(std::function<void()> handler) { end_handler_ = std::move(handler); }

  // The rate as last set (0 after a pause and at the end). Before the player is ready the rate is
  // kept and applied once it is. Negative rates and values that are not numbers are refused.
  float rate() const { return rate_; }
  void setRate(float rate);
  // The item played to its end and no seekTo has happened since (play alone plays nothing).
  bool atEnd() const { return at_end_; }
  void play() { setRate(1.0f); }
  void pause() { setRate(0.0f); }
  // Seeks to the time (clamped at 0), keeping the rate; before ready, applied once ready.
  void seekTo(double seconds);
  // The current time in seconds: the target of a seek that has not completed yet, 0 before ready.
  double currentTime_s() const;
  // The item's duration in seconds; a negative value while unknown.
  double duration_s() const;

  // The video track: while off, every picture is dropped before the frame sink; time and the end
  // of the item go on as before.
  void setVideoEnabled(bool enabled);
  bool isVideoEnabled() const;

  // Receives the pictures on the main loop; not owned (null: pictures are dropped).
  void setFrameSink(FrameSink* sink) { sink_ = sink; }
  FrameSink* frameSink() const { return sink_; }

  // The picture shown last as RGBX, scaled down (keeping its shape) to fit within max_width x
  // max_height when it is larger (0 x 0: its own size). Null before the first picture.
  std::shared_ptr<StillImage> copyStillImage(int max_width, int max_height) const;

  // Whether video may go to an external player; stored, nothing plays externally here.
  void setAllowsExternalPlayback(bool allows) { allows_external_playback_ = allows; }
  bool allowsExternalPlayback() const { return allows_external_playback_; }

  // The volume playbin holds now (the system volume, SystemVolume).
  double appliedVolume() const;

  struct Core;  // what GStreamer's threads share with the player

 private:
  Player(std::string uri, AudioOutput audio);
  void start();
  void handleMessage(GstMessage* message);
  void fail(PlayerFailure failure, const std::string& why);
  // Whether data must keep reaching the sinks (loading, or playing at a rate above 0 before the
  // end); the stall watch acts only then, counting from this call.
  void expectData(bool expect);
  void applyRate();
  bool seekPipeline(double position_s, double rate);
  void drawPending();

  const std::string uri_;
  const AudioOutput audio_;
  MainLoop* const loop_;
  std::shared_ptr<Core> core_;
  class StallWatch;
  std::unique_ptr<StallWatch> stall_watch_;
  GstElement* pipeline_ = nullptr;  // playbin
  uint64_t volume_token_ = 0;

  PlayerStatus status_ = PlayerStatus::Unknown;
  PlayerFailure failure_ = PlayerFailure::None;
  SourceError source_error_;
  std::function<void(PlayerStatus)> status_handler_;
  std::function<void()> end_handler_;
  FrameSink* sink_ = nullptr;
  bool allows_external_playback_ = false;

  float rate_ = 0.0f;             // the rate as set
  double segment_rate_ = 1.0;     // the rate of the pipeline's segment
  std::optional<double> pending_seek_s_;  // a seek asked for before ready
  bool seek_in_flight_ = false;   // a flushing seek whose ASYNC_DONE has not come yet
  double seek_target_s_ = 0;
  mutable double last_position_s_ = 0;
  bool at_end_ = false;           // the end was reported and no seekTo has happened since
};

// The layer that shows a player: which player, how its picture fills the layer, and the sink that
// draws it (handed to the player when one is attached).
enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

class PlayerLayer {
 public:
  const std::shared_ptr<Player>& player() const { return player_; }
  void setPlayer(std::shared_ptr<Player> player);
  VideoGravity videoGravity() const { return gravity_; }
  void setVideoGravity(VideoGravity gravity) { gravity_ = gravity; }
  FrameSink* frameSink() const { return sink_; }
  // Not owned; the attached player (and any later one) draws into it.
  void setFrameSink(FrameSink* sink);

 private:
  std::shared_ptr<Player> player_;
  VideoGravity gravity_ = VideoGravity::ResizeAspect;
  FrameSink* sink_ = nullptr;
};

}  // namespace velk::platform::av
