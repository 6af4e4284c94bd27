// The display thread: paces the decoded pictures against the A/V clock and hands each due ring
// slot (or the hardware decoder's earliest frame) to the screen's drawToScreen.
#pragma once

#include <cstdint>

#include "engine/control_gate.h"
#include "engine/engine_thread.h"

namespace velk {

class EngineScreen;

class ThreadDisplay : public EngineThread {
 public:
  // At most one picture per this gap (a picture is shown only when more than 15 ms passed).
  static constexpr int64_t kMinFrameGap_ms = 15;

  // Video thread: avlib, ishared = its record, status 2, then starts the loop thread.
  void Thread_Display_Init(AvDecoderLib* lib);
  // Caller's thread (under the video thread's mutex): status 1.
  void Thread_Display_Start();
  // status 2 and, under Sync_Value_Lock, VideoStartPlay 0.
  void Thread_Display_Pause();
  // Main thread (engine stop): status 3; forgets the loop's thread.
  void Thread_Display_Stop();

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
  // The sleep before the next step when the picture is due in due_in_ms.
  int64_t untilDue_us(int64_t due_in_ms) const;

  ControlGate gate_;
};

}  // namespace velk
