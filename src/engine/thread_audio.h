// The audio thread and the audio output: decodes audio packets into the PCM ring, changes the
// speed through sonic, cuts the result into chunks for the output queue, whose callback applies
// channel selection and gain and anchors the A/V clock.
//
// Locking: `mutex` guards status, playQueue and the speed changer, and is held for one whole
// decode pass, so that start, pause, flush and stop never cut a pass in two. The output callback
// never takes it (pausing or stopping the output waits for a running callback).
#pragma once

#include <memory>

#include "engine/audio_speed.h"
#include "engine/control_gate.h"
#include "engine/engine_thread.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/output_queue.h"

namespace velk {

class ThreadAudio : public EngineThread {
 public:
  static constexpr int kOutputBuffers = 3;
  // Length of the silences handed out before the first chunk of a run.
  static constexpr int kStartSilence_ms = 20;
  // Sleeps of the decode loop: waiting for packets (at the end of input), the longest wait for
  // room in the ring, after the sound's last packet, and while paused.
  static constexpr int64_t kPacketWait_us = 1'000;
  static constexpr int64_t kEndPacketWait_us = 2'000;
  static constexpr int64_t kMaxRoomWait_us = 20'000;
  static constexpr int64_t kDoneSleep_us = 10'000;
  static constexpr int64_t kPausedSleep_us = 10'000;
  // The wait of a pause or flush before it quiets an output that has been playing sound.
  static constexpr int64_t kQuietWait_us = 20'000;

  ThreadAudio() = default;
  ~ThreadAudio() override;

  // Video thread: avlib, ishared; sets up the output (format, queue, three buffers of silence)
  // and starts the loop thread paused. The output starts with the first Thread_Audio_Start, so
  // nothing is decoded or played while the video thread's start resets the audio state.
  void Thread_Audio_Init(AvDecoderLib* lib);
  // Caller's thread (under the video thread's mutex): drops what the speed changer still holds
  // from before, re-arms the clock anchor, starts the output; status 1.
  void Thread_Audio_Start();
  // status 2, the anchor re-armed, the output paused.
  void Thread_Audio_Pause();
  // As the pause, then the output's unplayed bytes are discarded.
  void Thread_Audio_Flush();
  // Video thread: fspeed = speed (no lock).
  void Thread_Audio_ChangeRate(float speed);
  // Main thread: status 3 under mutex, then stops and disposes of the output queue and frees the
  // pending packet and the chunk in play.
  void Thread_Audio_Stop();

  // The output queue's callback (userData is the ThreadAudio): refills one buffer.
  static void AudioPlayCallback(void* userData, platform::audio::OutputQueue* queue,
                                platform::audio::AudioBuffer* buffer);

  // The speed changer, for tests; use only under `mutex`.
  AudioSpeedChanger& speedChanger() { return speed_changer_; }

  platform::audio::AudioFormat audioFormat;
  std::shared_ptr<platform::audio::OutputQueue> playQueue;
  platform::audio::AudioBuffer* playQueueBuffers[kOutputBuffers] = {nullptr, nullptr, nullptr};

 protected:
  void runLoop() override;
  void Thread_Audio_Loop();
  // One decode pass into the PCM ring; returns the chunks it queued.
  int AudioDecode_ff();
  // After a pass that queued nothing: how long to sleep before the next one. While the ring has
  // no room, until the output is expected to have made room (the ring holds over a second of
  // sound, so waking later than exactly then is never heard).
  int64_t idleSleep_us() const;
  // Under `mutex`: the output runs and has played a chunk of sound since the last start (before
  // that it has played only silence, and a pause or flush has nothing to wait for).
  bool playedSinceStart() const;

 private:
  AudioSpeedChanger speed_changer_;  // created and destroyed by the loop thread
  ControlGate gate_;                 // lets control calls have `mutex` between passes
  std::atomic<bool> set_up_{false};  // the set-up's buffers of silence went out
};

// Channel selection and gain of n bytes of 16-bit samples from src (changed in place by the
// channel selection) into out.
void Audio_process_all(uint8_t* out, uint8_t* src, int n, TAVDecoderShared* shared);

}  // namespace velk
