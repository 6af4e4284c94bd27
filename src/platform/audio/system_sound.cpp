#include "platform/audio/system_sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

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

struct CallbackData {
  size_t record_index;
  uint64_t generation;
};

// One sound being played: its queue, the data its callback reads, and its entry in the record.
struct Playback {
  std::unique_ptr<CallbackData> data;
  std::shared_ptr<OutputQueue> queue;
  size_t record_index = 0;
  ~Playback() {
    if (queue) queue->dispose();  // before the callback data goes
  }
};

// The player's state. Output threads may still call back while the process exits, so the state
// is made once and never destroyed (static objects would be gone before those threads stop).
// mutex guards every field; done wakes waitForSystemSounds.
struct SoundState {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<PlayedSystemSound> record;
  uint64_t record_generation = 0;  // bumped by a clear, so late callbacks skip stale indexes
  // Playing sounds; an entry is disposed (off the output's thread) by the next call that finds it
  // finished.
  std::vector<std::unique_ptr<Playback>> playing;
};

SoundState& state() {
  static SoundState* s = new SoundState();
  return *s;
}

void onBufferDone(void* user, OutputQueue* queue, AudioBuffer*) {
  auto* data = static_cast<CallbackData*>(user);
  std::lock_guard lk(state().mutex);
  SoundState& st = state();
  if (data->generation == st.record_generation && data->record_index < st.record.size()) {
    PlayedSystemSound& entry = state().record[data->record_index];
    entry.bytes_played = queue->position().played_bytes;
    entry.finished = true;
  }
  state().done.notify_all();
}

// Takes the sounds that have played (or were dropped from the record) off the list. Called with
// the state's mutex held; the caller destroys them without it, since dispose() waits for a callback
// that may still be returning, and the callback takes the mutex.
std::vector<std::unique_ptr<Playback>> takeFinishedLocked() {
  std::vector<std::unique_ptr<Playback>> done;
  auto& list = state().playing;
  for (auto it = list.begin(); it != list.end();) {
    const bool stale = (*it)->record_index >= state().record.size();
    if (stale || state().record[(*it)->record_index].finished) {
      done.push_back(std::move(*it));
      it = list.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

}  // namespace

std::vector<int16_t> systemSoundSamples(uint32_t sound_id) {
  if (sound_id == kSystemSoundIDVibrate) return buzz();
  return {};
}

void playSystemSound(uint32_t sound_id) {
  const std::vector<int16_t> samples = systemSoundSamples(sound_id);
  std::vector<std::unique_ptr<Playback>> finished;
  size_t index = 0;
  uint64_t generation = 0;
  {
    std::lock_guard lk(state().mutex);
    finished = takeFinishedLocked();
    index = state().record.size();
    generation = state().record_generation;
    state().record.push_back(PlayedSystemSound{sound_id, 0, 0, samples.empty()});
  }
  finished.clear();
  if (samples.empty()) return;

  auto data = std::make_unique<CallbackData>(CallbackData{index, generation});
  auto queue = OutputQueue::newOutput(AudioFormat::pcm16(kSystemSoundRate, 1), onBufferDone, data.get());
  const uint32_t bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
  AudioBuffer* buffer = nullptr;
  if (!queue || queue->allocateBuffer(bytes, &buffer) != 0 || !buffer) {
    std::lock_guard lk(state().mutex);
    if (generation == state().record_generation) state().record[index].finished = true;
    state().done.notify_all();
    return;
  }
  std::memcpy(buffer->audioData, samples.data(), bytes);
  buffer->audioDataByteSize = bytes;
  {
    std::lock_guard lk(state().mutex);
    if (generation == state().record_generation) state().record[index].bytes_queued = bytes;
    auto playback = std::make_unique<Playback>();
    playback->record_index = generation == state().record_generation ? index : SIZE_MAX;
    playback->data = std::move(data);
    playback->queue = queue;
    state().playing.push_back(std::move(playback));
  }
  queue->enqueueBuffer(buffer);
  queue->start();
}

std::vector<PlayedSystemSound> playedSystemSounds() {
  std::lock_guard lk(state().mutex);
  return state().record;
}

void clearPlayedSystemSounds() {
  std::vector<std::unique_ptr<Playback>> finished;
  {
    std::lock_guard lk(state().mutex);
    finished = takeFinishedLocked();
    // Sounds still playing are forgotten by the record; their queues go at a later call.
    for (auto& p : state().playing) p->record_index = SIZE_MAX;
    state().record.clear();
    ++state().record_generation;
  }
  finished.clear();
}

bool waitForSystemSounds(int timeout_ms) {
  std::unique_lock lk(state().mutex);
  auto all_done = [] {
    for (const auto& e : state().record)
      if (!e.finished) return false;
    return true;
  };
  return state().done.wait_for(lk, std::chrono::milliseconds(timeout_ms), all_done);
}

}  // namespace velk::platform::audio
