#include "platform/audio/system_sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/output_queue.h"

namespace velk::platform::audio {

namespace {

// The vibrate buzz: 0.25 s of a 150 Hz square-ish tone, faded in and out over 10 ms so that it
// does not click.
constexpr double kBuzzSeconds = 0.25;
constexpr double kBuzzHz = 150;
constexpr double kFadeSeconds = 0.01;
constexpr double kBuzzAmplitude = 9000;

std::vector<int16_t> buzz() {
  const int n = static_cast<int>(kBuzzSeconds * kSystemSoundRate);
  const int fade = static_cast<int>(kFadeSeconds * kSystemSoundRate);
  std::vector<int16_t> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kSystemSoundRate;
    // A sine clipped at half its height: the edges of a vibration motor, without aliasing harshly.
    double v = std::clamp(2.0 * std::sin(2 * M_PI * kBuzzHz * t), -1.0, 1.0);
    double gain = 1;
    if (i < fade) gain = static_cast<double>(i) / fade;
    if (n - 1 - i < fade) gain = static_cast<double>(n - 1 - i) / fade;
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * gain * kBuzzAmplitude));
  }
  return out;
}

// What a sound's output callback writes: its entry in the record (while the record's generation
// is unchanged) and whether the output has consumed it. Guarded by the state's mutex.
struct CallbackData {
  size_t record_index;
  uint64_t generation;
  bool finished = false;
};

// One sound being played: its queue and the data its callback reads.
struct Playback {
  std::unique_ptr<CallbackData> data;
  std::shared_ptr<OutputQueue> queue;
  ~Playback() {
    if (queue) queue->dispose();  // before the callback data goes
  }
};

// The player's state. Output threads may still call back while the process exits, so the state
// is made once and never destroyed (static objects would be gone before those threads stop).
// mutex guards every field; changed wakes the releaser and waitForSystemSounds.
struct SoundState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<PlayedSystemSound> record;
  uint64_t record_generation = 0;  // bumped by a clear, so late callbacks skip stale indexes
  // Sounds whose outputs are open; the releaser disposes each one once it has played.
  std::vector<std::unique_ptr<Playback>> playing;
  bool releaser_started = false;
};

SoundState& state() {
  static SoundState* s = new SoundState();
  return *s;
}

void onBufferDone(void* user, OutputQueue* queue, AudioBuffer*) {
  auto* data = static_cast<CallbackData*>(user);
  const uint64_t played = queue->position().played_bytes;
  std::lock_guard lk(state().mutex);
  SoundState& st = state();
  data->finished = true;
  if (data->generation == st.record_generation && data->record_index < st.record.size()) {
    PlayedSystemSound& entry = st.record[data->record_index];
    entry.bytes_played = played;
    entry.finished = true;
  }
  st.changed.notify_all();
}

// Takes the sounds that have played off the list. Called with the state's mutex held; the caller
// disposes them without it, since dispose() waits for a callback that may still be returning, and
// the callback takes the mutex.
std::vector<std::unique_ptr<Playback>> takeFinishedLocked() {
  std::vector<std::unique_ptr<Playback>> done;
  auto& list = state().playing;
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->data->finished) {
      done.push_back(std::move(*it));
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

// The tail still in the device (its buffer) is heard out before the output closes.
void waitUntilAudible(const OutputQueue& queue) {
  constexpr int64_t kMaxTail_ms = 1000;
  const uint64_t bytes_per_s = uint64_t(queue.format().sampleRate) * queue.format().bytesPerFrame;
  if (bytes_per_s == 0) return;
  const int64_t tail_ms = std::min<int64_t>(kMaxTail_ms, int64_t(queue.latencyBytes() * 1000 / bytes_per_s));
  if (tail_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(tail_ms));
}

// Gives each output back as soon as its sound has played: an output device may be the only one
// that opens (an exclusive ALSA device, SDL's dummy driver), and the next playback needs it. Runs
// for the life of the process on a thread of its own (the output's own thread cannot dispose it).
void releaseFinishedSounds() {
  SoundState& st = state();
  for (;;) {
    std::vector<std::unique_ptr<Playback>> done;
    {
      std::unique_lock lk(st.mutex);
      st.changed.wait(lk, [&] {
        for (const auto& p : st.playing)
          if (p->data->finished) return true;
        return false;
      });
      done = takeFinishedLocked();
    }
    for (auto& p : done) {
      waitUntilAudible(*p->queue);
      // Set when the sound started and never written since.
      const size_t record_index = p->data->record_index;
      const uint64_t generation = p->data->generation;
      p.reset();
      std::lock_guard lk(st.mutex);
      if (generation == st.record_generation && record_index < st.record.size())
        st.record[record_index].released = true;
      st.changed.notify_all();
    }
  }
}

// Called with the state's mutex held.
void startReleaserLocked() {
  if (state().releaser_started) return;
  state().releaser_started = true;
  std::thread(releaseFinishedSounds).detach();
}

}  // namespace

std::vector<int16_t> systemSoundSamples(uint32_t sound_id) {
  if (sound_id == kSystemSoundIDVibrate) return buzz();
  return {};
}

void playSystemSound(uint32_t sound_id) {
  const std::vector<int16_t> samples = systemSoundSamples(sound_id);
  size_t index = 0;
  uint64_t generation = 0;
  {
    std::lock_guard lk(state().mutex);
    index = state().record.size();
    generation = state().record_generation;
    const bool nothing = samples.empty();
    state().record.push_back(PlayedSystemSound{sound_id, 0, 0, nothing, nothing});
  }
  if (samples.empty()) return;

  auto data = std::make_unique<CallbackData>(CallbackData{index, generation});
  auto queue = OutputQueue::newOutput(AudioFormat::pcm16(kSystemSoundRate, 1), onBufferDone, data.get());
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  AudioBuffer* buffer = nullptr;
  if (!queue || queue->allocateBuffer(bytes, &buffer) != 0 || !buffer) {
    if (queue) queue->dispose();
    std::lock_guard lk(state().mutex);
    if (generation == state().record_generation) {
      state().record[index].finished = true;
      state().record[index].released = true;
    }
    state().changed.notify_all();
    return;
  }
  std::memcpy(buffer->audioData, samples.data(), bytes);
  buffer->audioDataByteSize = bytes;
  {
    std::lock_guard lk(state().mutex);
    if (generation == state().record_generation) state().record[index].bytes_queued = bytes;
    auto playback = std::make_unique<Playback>();
    playback->data = std::move(data);
    playback->queue = queue;
    state().playing.push_back(std::move(playback));
    startReleaserLocked();
  }
  queue->enqueueBuffer(buffer);
  queue->start();
}

std::vector<PlayedSystemSound> playedSystemSounds() {
  std::lock_guard lk(state().mutex);
  return state().record;
}

void clearPlayedSystemSounds() {
  // Sounds still playing are forgotten by the record; their outputs are released all the same.
  std::lock_guard lk(state().mutex);
  state().record.clear();
  ++state().record_generation;
}

bool waitForSystemSounds(int timeout_ms) {
  std::unique_lock lk(state().mutex);
  auto all_done = [] {
    for (const auto& e : state().record)
      if (!e.finished || !e.released) return false;
    return true;
  };
  return state().changed.wait_for(lk, std::chrono::milliseconds(timeout_ms), all_done);
}

}  // namespace velk::platform::audio
