// System sounds: short sounds the app plays by identifier and forgets, such as the buzz of a
// wrong passcode. Each is played through a new output queue of the default configuration
// (defaultOutputConfig(): the null output in tests, the SDL device in the app) and returns at
// once; the queue is disposed as soon as the sound has been heard (by a releasing thread), so the
// output device is free again for a playback even where only one device opens. Every call is recorded, so tests can
// read what was played. Main thread or any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace velk::platform::audio {

// The vibrate sound; on a desktop a short low buzz.
constexpr uint32_t kSystemSoundIDVibrate = 4095;

// One call of playSystemSound.
struct PlayedSystemSound {
  uint32_t sound_id = 0;
  uint64_t bytes_queued = 0;  // the sound's PCM (0: no such sound, or no output could be made)
  uint64_t bytes_played = 0;  // what the output consumed of it so far
  bool finished = false;      // the output handed the sound back
  bool released = false;      // the output was disposed (its device closed)
};

// Starts the sound and returns; identifiers without a sound are recorded and play nothing.
void playSystemSound(uint32_t sound_id);
// The sound's PCM: 16-bit mono samples at kSystemSoundRate; empty for identifiers without one.
constexpr int kSystemSoundRate = 22050;
std::vector<int16_t> systemSoundSamples(uint32_t sound_id);

// Every call since the last clear, oldest first.
std::vector<PlayedSystemSound> playedSystemSounds();
void clearPlayedSystemSounds();
// Waits until every sound started so far has played and given its output back; false when
// timeout_ms passed first.
bool waitForSystemSounds(int timeout_ms);

}  // namespace velk::platform::audio
