// An audio output queue: the caller enqueues buffers of PCM, the output plays them in order and
// hands each buffer back through the callback once it is done with it.
//
// States: stopped (after creation and stop), running (start), paused (pause). While not running
// nothing is consumed and no callback runs. pause(), stop() and dispose() return only once no
// callback is running (pause and stop may be called from the callback itself; dispose may not), so a
// caller may rely on the callback being quiet afterwards; they must therefore not be called while
// holding a lock the callback takes.
// flush() discards every unplayed byte: the flushed buffers go back through the callback as soon
// as the queue runs (at once when running, else at the next start), before anything new plays.
// stop() discards the queued buffers without callbacks (the caller owns them again). dispose()
// stops, ends the output thread or device and frees the buffers; the destructor disposes too.
//
// Volume: what a queue plays is scaled by the system volume (SystemVolume) as it is consumed, so
// a change is heard at once; at 1.0 the bytes go out unchanged. The captured PCM is what went out.
//
// Positions: playedBytes counts every enqueued byte the output has consumed since creation;
// latencyBytes is the part of it not yet audible, so the audible position is their difference.
//
// Backends (OutputConfig):
//  - Null: paced by the monotonic clock at the format's rate, one turn every period_ms; what it
//    consumes becomes audible latency_ms later. Records (time, bytes) of what it played when
//    asked to (OutputConfig::record; off by default, since the record grows with every turn).
//  - Untimed: consumes whatever is queued at once (throughput runs, PCM capture).
//  - Sdl: an SDL2 audio device whose callback drains the queue; when no device opens it falls back
//    to Null (backend() then reports Null).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/audio_format.h"

namespace velk::platform::audio {

enum class Backend { Sdl, Null, Untimed };

const char* backendName(Backend backend);
// "sdl", "null" or "untimed"; false for any other name.
bool backendFromName(std::string_view name, Backend* backend);

struct OutputConfig {
  Backend backend = Backend::Null;
  int period_ms = 10;        // Null: pacing turn. Sdl: device buffer (rounded to a power of 2 frames)
  int latency_ms = 0;        // Null: delay between consuming bytes and their being audible
  bool record = false;       // keep the (time, bytes) record of what was played (tests)
  bool capture_pcm = false;  // keep a copy of every byte played
};

// The configuration newOutput uses without one: Null unless the app sets another.
void setDefaultOutputConfig(const OutputConfig& config);
OutputConfig defaultOutputConfig();

// One turn of the output that consumed enqueued bytes.
struct PlayedSpan {
  int64_t time_us = 0;  // monotonic_us() when consumed
  uint32_t bytes = 0;
};

struct OutputPosition {
  uint64_t played_bytes = 0;
  uint64_t latency_bytes = 0;
  uint64_t audibleBytes() const { return played_bytes - latency_bytes; }
};

class OutputQueue {
 public:
  // Makes a stopped queue; null when the format is not playable or callback is null.
  static std::shared_ptr<OutputQueue> newOutput(const AudioFormat& format, OutputCallback callback,
                                                void* userData);
  static std::shared_ptr<OutputQueue> newOutput(const AudioFormat& format, OutputCallback callback,
                                                void* userData, const OutputConfig& config);

  virtual ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  int allocateBuffer(uint32_t capacity_bytes, AudioBuffer** buffer);
  // Queues the buffer's audioDataByteSize bytes behind what is queued. A buffer of 0 bytes is
  // handed back at its turn without playing anything.
  int enqueueBuffer(AudioBuffer* buffer);
  int start();
  int pause();
  int flush();
  // Stops at once: queued bytes are dropped and their buffers return to the caller unannounced.
  int stop();
  int dispose();

  Backend backend() const { return backend_; }
  const AudioFormat& format() const { return format_; }
  bool isRunning() const;
  OutputPosition position() const;
  uint64_t latencyBytes() const { return position().latency_bytes; }
  // Bytes enqueued and not yet consumed.
  uint64_t queuedBytes() const;
  std::vector<PlayedSpan> playRecord() const;
  std::vector<uint8_t> capturedPcm() const;

 protected:
  enum class State { Stopped, Running, Paused, Disposed };
  struct Slot;

  OutputQueue(Backend backend, const AudioFormat& format, OutputCallback callback, void* userData,
              const OutputConfig& config, int64_t latency_us);

  // Consumes up to `bytes` queued bytes into out (null: discard them), fills the rest of out with
  // silence and collects the buffers finished on the way (and the flushed ones) for deliver().
  // Consumes nothing unless running. Returns the bytes consumed. Called with mutex_ held.
  size_t renderLocked(uint8_t* out, size_t bytes, int64_t now_us);
  // Runs the callback for the collected buffers without mutex_; lk must hold mutex_ and holds it
  // again on return.
  void deliver(std::unique_lock<std::mutex>& lk);
  bool hasDeliveriesLocked() const { return !pending_returns_.empty() || !completed_.empty(); }
  // The backend's reaction to a state change (called without mutex_).
  virtual void onStart() {}
  // Ends the backend's thread or device; called once, without mutex_, while stopped.
  virtual void shutdown() {}
  bool onCallbackThread() const;

  const Backend backend_;
  const AudioFormat format_;
  const OutputCallback callback_;
  void* const user_data_;
  const OutputConfig config_;
  const int64_t latency_us_;

  // mutex_ guards everything below; cv_ wakes the output thread on a state change or new buffer.
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  State state_ = State::Stopped;
  uint64_t run_generation_ = 0;  // bumped by every start, pause and stop

 private:
  void discardQueueLocked(bool hand_back);
  void waitForDeliveryLocked(std::unique_lock<std::mutex>& lk);
  void pruneLatencyLocked(int64_t now_us) const;

  std::vector<std::unique_ptr<Slot>> slots_;
  std::deque<Slot*> fifo_;            // queued buffers in play order
  size_t head_offset_ = 0;            // bytes of fifo_.front() already consumed
  uint64_t queued_bytes_ = 0;
  std::deque<Slot*> pending_returns_;  // flushed, handed back once running
  std::vector<Slot*> completed_;       // finished, handed back by the next deliver()
  bool delivering_ = false;
  std::thread::id delivery_thread_;
  std::condition_variable delivered_cv_;
  uint64_t played_bytes_ = 0;
  mutable std::deque<PlayedSpan> recent_;  // consumed within the last latency_us_
  mutable uint64_t recent_bytes_ = 0;
  std::vector<PlayedSpan> record_;
  std::vector<uint8_t> capture_;
};

}  // namespace velk::platform::audio
