// The display thread: paces the decoded pictures against the A/V clock and hands each due ring
// slot (or the hardware decoder's earliest frame) to the screen's drawToScreen.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/control_gate.h"
#include "engine/engine_thread.h"

namespace velk {

class EngineScreen;

class ThreadDisplay : public EngineThread {
 public:
  // At most one picture per this gap (a picture is shown only when more than 15 ms passed).
  static constexpr int64_t kMinFrameGap_ms = 15;
  // While the sound plays, the first picture after a start, continue or pause waits this long
  // at most for the audio output to anchor the clock on the audible moment.
  static constexpr int64_t kSoundWait_ms = 1'000;
  // While the sound plays, a picture that jumped ahead of the clock waits this long at most for
  // the sound to follow; then the clock is anchored on the picture.
  static constexpr int64_t kJumpWait_ms = 1'000;

  // Video thread: avlib, ishared = its record, status 2, then starts the loop thread.
  void Thread_Display_Init(AvDecoderLib* lib);
  // Caller's thread (under the video thread's mutex): status 1.
  void Thread_Display_Start();
  // status 2 and, under Sync_Value_Lock, VideoStartPlay 0.
  void Thread_Display_Pause();
  // Main thread (engine stop): status 3; forgets the loop's thread.
  void Thread_Display_Stop();
  // Video thread, while a network playback waits for data before its first picture: the display
  // shows the first decoded picture as soon as there is one, while the clock still waits (it is
  // shown again when due once the playback goes on). Software decoding only; a request made
  // while running is kept through the pause that follows it, and lapses at the next start or
  // stop.
  void Thread_Display_ShowFirstPicture();
  // Whether this playback has shown a picture.
  bool firstPictureShown() const { return pictures_shown_.load() > 0; }

  // One step while playing, with `mutex` held: shows the next picture when it is due. Returns
  // how long the loop sleeps after it (without `mutex`), in microseconds.
  int64_t displayStep(EngineScreen* screen, int64_t now_ms);

 protected:
  void runLoop() override;
  void Thread_Display_Loop();

 private:
  int64_t softwareStep(EngineScreen* screen, int64_t now_ms);
  int64_t hardwareStep(EngineScreen* screen, int64_t now_ms);
  void show(EngineScreen* screen, int slot, int64_t pts_ms, int64_t now_ms);
  // Paused: the first picture on request, once the ring holds it (takes `mutex`).
  void showFirstPictureWhileWaiting(EngineScreen* screen);
  enum class StartAnchor { Wait, Anchored, ClockRuns };
  // The first picture (time t) after a start, continue or pause: with sound playing, waits for
  // the output's anchor (ClockRuns once it came; Wait until then, at most kSoundWait_ms);
  // otherwise anchors the clock on t (Anchored). Takes Sync_Value_Lock.
  StartAnchor anchorFirstPicture(int64_t t, int64_t now_ms);
  enum class Jump { None, Wait, ShowNow };
  // A picture at t more than kAvClockJump_ms from the clock c. When the picture after it
  // (next_t, kNoNext when unknown) is near the clock, only this one's time is damaged: it is
  // shown now. Otherwise the times jumped: without sound (or after the sound) the clock is
  // anchored on t at once (c updated); with sound, a picture ahead waits for the sound to follow,
  // at most kJumpWait_ms, and is then anchored on and shown.
  static constexpr int64_t kNoNext = INT64_MIN;
  Jump followJump(int64_t t, int64_t next_t, int64_t now_ms, int64_t* c);
  // The sleep before the next step when the picture is due in due_in_ms.
  int64_t untilDue_us(int64_t due_in_ms) const;

  ControlGate gate_;
  // Display-thread state, reset by each start, continue and pause (under `mutex`).
  int64_t sound_wait_since_ms_ = -1;
  int64_t jump_wait_since_ms_ = -1;
  // Set by the video thread, cleared by the display thread, a start or a stop.
  std::atomic<bool> first_picture_wanted_{false};
  std::atomic<int64_t> pictures_shown_{0};  // written by the display thread only
};

}  // namespace velk
