/*
 * Implements the part shared by every output backend. Buffers live in slots_, wait in fifo_ while
 * queued, and move to completed_ (through pending_returns_ after a flush) until deliver() hands
 * them back through the callback with the mutex released. A backend calls renderLocked under
 * mutex_ to consume bytes, then deliver; control calls change state_ and bump run_generation_ so
 * the backend's loop notices. A slot's queued flag stays set from enqueue until just before its
 * callback or a stop, which blocks a second enqueue of the same buffer.
 */
#include "platform/audio/output_queue.h"

#include <cmath>
#include <cstring>

#include "platform/audio/null_output.h"
#include "platform/audio/sdl_output.h"
#include "platform/audio/system_volume.h"
#include "platform/core/clock.h"

namespace velk::platform::audio {

struct OutputQueue::Slot : AudioBuffer {
  Slot(std::unique_ptr<uint8_t[]> storage, uint32_t capacity)
      : AudioBuffer(storage.get(), capacity), memory(std::move(storage)) {}
  std::unique_ptr<uint8_t[]> memory;
  bool queued = false;  // in fifo_, pending_returns_ or completed_; guarded by mutex_
};

bool AudioFormat::isPlayable() const {
  const uint32_t refused =
      kLinearPCMFormatFlagIsFloat | kLinearPCMFormatFlagIsBigEndian | kLinearPCMFormatFlagIsNonInterleaved;
  // Accepts only what renderLocked and applyGain handle: signed 16-bit native-endian interleaved
  // mono or stereo, one frame per packet, at 1000 to 384000 Hz.
  return formatID == kAudioFormatLinearPCM && (formatFlags & kLinearPCMFormatFlagIsSignedInteger) &&
         !(formatFlags & refused) && bitsPerChannel == 16 && (channelsPerFrame == 1 || channelsPerFrame == 2) &&
         framesPerPacket == 1 && bytesPerFrame == 2 * channelsPerFrame && bytesPerPacket == bytesPerFrame &&
         sampleRate >= 1000 && sampleRate <= 384000;
}

const char* backendName(Backend backend) {
  switch (backend) {
    case Backend::Sdl: return "sdl";
    case Backend::Null: return "null";
    case Backend::Untimed: return "untimed";
  }
  return "?";
}

bool backendFromName(std::string_view name, Backend* backend) {
  // On no match *backend is left untouched.
  for (Backend b : {Backend::Sdl, Backend::Null, Backend::Untimed}) {
    if (name == backendName(b)) {
      *backend = b;
      return true;
    }
  }
  return false;
}

namespace {
std::mutex g_default_mutex;  // guards g_default_config
OutputConfig g_default_config;
}  // namespace

void setDefaultOutputConfig(const OutputConfig& config) {
  std::lock_guard lk(g_default_mutex);
  g_default_config = config;
}

OutputConfig defaultOutputConfig() {
  std::lock_guard lk(g_default_mutex);
  return g_default_config;
}

std::shared_ptr<OutputQueue> OutputQueue::newOutput(const AudioFormat& format, OutputCallback callback,
                                                    void* userData) {
  return newOutput(format, callback, userData, defaultOutputConfig());
}

std::shared_ptr<OutputQueue> OutputQueue::newOutput(const AudioFormat& format, OutputCallback callback,
                                                    void* userData, const OutputConfig& config) {
  // A zero period is refused because runPaced divides by it.
  if (!format.isPlayable() || !callback || config.period_ms <= 0 || config.latency_ms < 0) return nullptr;
  if (config.backend == Backend::Sdl) {
    if (auto sdl = SdlOutput::open(format, callback, userData, config)) return sdl;
    OutputConfig fallback = config;
    fallback.backend = Backend::Null;
    return NullOutput::create(format, callback, userData, fallback);
  }
  return NullOutput::create(format, callback, userData, config);
}

OutputQueue::OutputQueue(Backend backend, const AudioFormat& format, OutputCallback callback, void* userData,
                         const OutputConfig& config, int64_t latency_us)
    : backend_(backend),
      format_(format),
      callback_(callback),
      user_data_(userData),
      config_(config),
      latency_us_(latency_us) {}

OutputQueue::~OutputQueue() = default;

int OutputQueue::allocateBuffer(uint32_t capacity_bytes, AudioBuffer** buffer) {
  if (!buffer || capacity_bytes == 0) return kAudioQueueErrInvalidParameter;
  *buffer = nullptr;
  // Allocated and zeroed before taking the lock, so a buffer enqueued unfilled plays silence; on a
  // disposed queue the unique_ptr frees it again.
  std::unique_ptr<uint8_t[]> memory(new (std::nothrow) uint8_t[capacity_bytes]);
  if (!memory) return kAudioQueueErrInvalidParameter;
  std::memset(memory.get(), 0, capacity_bytes);
  std::lock_guard lk(mutex_);
  if (state_ == State::Disposed) return kAudioQueueErrInvalidQueue;
  slots_.push_back(std::make_unique<Slot>(std::move(memory), capacity_bytes));
  *buffer = slots_.back().get();
  return 0;
}

int OutputQueue::enqueueBuffer(AudioBuffer* buffer) {
  std::lock_guard lk(mutex_);
  if (state_ == State::Disposed) return kAudioQueueErrInvalidQueue;
  Slot* slot = nullptr;
  // Only pointers from this queue's own allocateBuffer are accepted; the search is linear in the
  // number of buffers.
  for (auto& s : slots_) {
    if (s.get() == buffer) slot = s.get();
  }
  if (!slot) return kAudioQueueErrInvalidBuffer;
  if (slot->queued) return kAudioQueueErrBufferInQueue;
  if (slot->audioDataByteSize > slot->audioDataBytesCapacity) return kAudioQueueErrInvalidParameter;
  slot->queued = true;
  fifo_.push_back(slot);
  queued_bytes_ += slot->audioDataByteSize;
  cv_.notify_all();
  return 0;
}

int OutputQueue::start() {
  {
    std::lock_guard lk(mutex_);
    if (state_ == State::Disposed) return kAudioQueueErrInvalidQueue;
    if (state_ == State::Running) return 0;
    state_ = State::Running;
    // Even a pause and start the output thread never saw end its current run, so the new run
    // counts time from a fresh epoch.
    ++run_generation_;
    cv_.notify_all();
  }
  onStart();
  return 0;
}

int OutputQueue::pause() {
  std::unique_lock lk(mutex_);
  if (state_ == State::Disposed) return kAudioQueueErrInvalidQueue;
  if (state_ == State::Running) {
    state_ = State::Paused;
    ++run_generation_;
    cv_.notify_all();
  }
  // On the callback thread this returns at once, since delivering_ would never turn false while
  // that thread waits.
  waitForDeliveryLocked(lk);
  return 0;
}

int OutputQueue::flush() {
  std::lock_guard lk(mutex_);
  if (state_ == State::Disposed) return kAudioQueueErrInvalidQueue;
  discardQueueLocked(true);
  cv_.notify_all();
  return 0;
}

int OutputQueue::stop() {
  std::unique_lock lk(mutex_);
  if (state_ == State::Disposed) return kAudioQueueErrInvalidQueue;
  state_ = State::Stopped;
  ++run_generation_;
  cv_.notify_all();
  // A running callback may still enqueue: wait for it, then drop everything.
  waitForDeliveryLocked(lk);
  discardQueueLocked(false);
  // Flushed buffers not yet handed back are taken back too, without callbacks.
  for (Slot* s : pending_returns_) s->queued = false;
  pending_returns_.clear();
  return 0;
}

int OutputQueue::dispose() {
  // Refused there, since the slots freed below include the buffer that callback is holding.
  if (onCallbackThread()) return kAudioQueueErrInvalidThread;
  int rc = stop();
  if (rc != 0) return rc;
  // After stop nothing is consumed, and shutdown ends the backend's thread or device before the
  // slots are freed; a second dispose fails at stop with kAudioQueueErrInvalidQueue.
  shutdown();
  std::lock_guard lk(mutex_);
  state_ = State::Disposed;
  // Every AudioBuffer pointer handed out by allocateBuffer now points to freed memory.
  slots_.clear();
  return 0;
}

bool OutputQueue::isRunning() const {
  std::lock_guard lk(mutex_);
  return state_ == State::Running;
}

OutputPosition OutputQueue::position() const {
  std::lock_guard lk(mutex_);
  // Drops spans older than the latency first, so latency_bytes counts only bytes consumed within
  // the last latency_us_.
  pruneLatencyLocked(monotonic_us());
  return {played_bytes_, recent_bytes_};
}

uint64_t OutputQueue::queuedBytes() const {
  std::lock_guard lk(mutex_);
  return queued_bytes_;
}

std::vector<PlayedSpan> OutputQueue::playRecord() const {
  std::lock_guard lk(mutex_);
  return record_;
}

std::vector<uint8_t> OutputQueue::capturedPcm() const {
  std::lock_guard lk(mutex_);
  return capture_;
}

bool OutputQueue::onCallbackThread() const {
  std::lock_guard lk(mutex_);
  return delivering_ && delivery_thread_ == std::this_thread::get_id();
}

void OutputQueue::discardQueueLocked(bool hand_back) {
  for (Slot* s : fifo_) {
    if (hand_back) {
      // Flushed slots keep queued set, so they cannot be enqueued again until their callback.
      pending_returns_.push_back(s);
    } else {
      s->queued = false;
    }
  }
  fifo_.clear();
  head_offset_ = 0;
  queued_bytes_ = 0;
}

void OutputQueue::waitForDeliveryLocked(std::unique_lock<std::mutex>& lk) {
  if (delivering_ && delivery_thread_ == std::this_thread::get_id()) return;
  delivered_cv_.wait(lk, [&] { return !delivering_; });
}

void OutputQueue::pruneLatencyLocked(int64_t now_us) const {
  // For example with 50 ms latency, a span consumed at 1000000 us stops counting at 1050000 us.
  while (!recent_.empty() && recent_.front().time_us + latency_us_ <= now_us) {
    recent_bytes_ -= recent_.front().bytes;
    recent_.pop_front();
  }
}

namespace {

// The system volume as a gain in units of 1/65536 (65536: unchanged).
constexpr int32_t kUnityGain = 65536;
// A volume of 0.5 gives 32768; 1.0 gives exactly kUnityGain, which lets renderLocked skip scaling.
int32_t systemGain() { return static_cast<int32_t>(std::lround(SystemVolume::shared().value() * kUnityGain)); }

// Scales the 16-bit samples of `bytes` bytes that start at byte `stream_offset` of the output's
// stream; a half sample at either end (a buffer of odd size) is left as it is.
void applyGain(uint8_t* data, size_t bytes, uint64_t stream_offset, int32_t gain) {
  // An odd stream offset means the data starts with the second half of a sample, so scaling starts
  // one byte in.
  size_t i = stream_offset % 2;
  for (; i + 1 < bytes; i += 2) {
    int16_t s;
    std::memcpy(&s, data + i, 2);
    // Adds half a unit before the shift: sample 1000 at gain 32768 gives (32768000 + 32768) >> 16
    // = 500.
    s = static_cast<int16_t>((int32_t(s) * gain + 32768) >> 16);
    std::memcpy(data + i, &s, 2);
  }
}

}  // namespace

size_t OutputQueue::renderLocked(uint8_t* out, size_t bytes, int64_t now_us) {
  size_t done = 0;
  if (state_ == State::Running) {
    // What is played goes out at the system volume, like the device's own volume after the app.
    const int32_t gain = systemGain();
    // Stream offset of the first byte consumed here, which keeps applyGain aligned to samples
    // across buffers.
    const uint64_t start = played_bytes_;
    // Flushed buffers go back before anything new plays.
    while (!pending_returns_.empty()) {
      completed_.push_back(pending_returns_.front());
      pending_returns_.pop_front();
    }
    while (!fifo_.empty()) {
      Slot* head = fifo_.front();
      size_t left = head->audioDataByteSize - head_offset_;
      size_t n = std::min(left, bytes - done);
      if (n > 0) {
        const uint8_t* src = static_cast<const uint8_t*>(head->audioData) + head_offset_;
        if (out) {
          std::memcpy(out + done, src, n);
          if (gain != kUnityGain) applyGain(out + done, n, start + done, gain);
        }
        if (config_.capture_pcm) {
          // Gain is applied to the copy after insertion, so the capture holds what went out even
          // when out is null.
          const size_t at = capture_.size();
          capture_.insert(capture_.end(), src, src + n);
          if (gain != kUnityGain) applyGain(capture_.data() + at, n, start + done, gain);
        }
        head_offset_ += n;
        done += n;
      }
      // A head of 0 bytes passes this test at once and is completed without playing.
      if (head_offset_ < head->audioDataByteSize) break;  // out is full
      fifo_.pop_front();
      head_offset_ = 0;
      completed_.push_back(head);
    }
    queued_bytes_ -= done;
    played_bytes_ += done;
    if (done > 0) {
      if (config_.record) record_.push_back({now_us, uint32_t(done)});
      if (latency_us_ > 0) {
        recent_.push_back({now_us, uint32_t(done)});
        recent_bytes_ += done;
      }
    }
  }
  // Silence also fills out when the queue is not running.
  if (out && done < bytes) std::memset(out + done, 0, bytes - done);
  return done;
}

void OutputQueue::deliver(std::unique_lock<std::mutex>& lk) {
  if (completed_.empty()) return;
  std::vector<Slot*> batch;
  // Swapping the batch out leaves completed_ empty, so renderLocked can collect new buffers while
  // these callbacks run without the lock.
  batch.swap(completed_);
  delivering_ = true;
  // Recorded so that pause and stop called from inside the callback do not wait on themselves.
  delivery_thread_ = std::this_thread::get_id();
  for (Slot* s : batch) {
    // The buffer becomes the caller's again just before its callback.
    s->queued = false;
    lk.unlock();
    callback_(user_data_, this, s);
    lk.lock();
  }
  delivering_ = false;
  // Wakes pause and stop calls waiting for the callbacks to end.
  delivered_cv_.notify_all();
}

}  // namespace velk::platform::audio
