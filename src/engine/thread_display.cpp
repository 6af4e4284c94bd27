// The display thread's loop, its steps and its control methods.
#include "engine/thread_display.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/av_clock.h"
#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "engine/engine_screen.h"
#include "engine/hw_video_decoder.h"
#include "platform/core/clock.h"

namespace velk {

namespace {

constexpr int64_t kPausedSleep_us = 15'000;
constexpr int64_t kEmptyRingSleep_us = 1'000;
constexpr int64_t kWaitSleep_us = 100;
constexpr int64_t kMaxWaitSleep_us = 10'000;

}  // namespace

void ThreadDisplay::Thread_Display_Init(AvDecoderLib* lib) {
  avlib = lib;
  ishared = lib->get_shareinfo();
  status = kPaused;
  startThread();
}

void ThreadDisplay::Thread_Display_Start() {
  ControlGate::Hold hold(gate_, mutex);
  sound_wait_since_ms_ = jump_wait_since_ms_ = -1;
  first_picture_wanted_ = false;
  status = kRunning;
}

void ThreadDisplay::Thread_Display_Pause() {
  ControlGate::Hold hold(gate_, mutex);
  sound_wait_since_ms_ = jump_wait_since_ms_ = -1;
  status = kPaused;
  std::lock_guard<std::mutex> clock(ishared->Sync_Value_Lock);
  ishared->VideoStartPlay = 0;
}

void ThreadDisplay::Thread_Display_Stop() {
  {
    ControlGate::Hold hold(gate_, mutex);
    first_picture_wanted_ = false;
    status = kStopped;
  }
  releaseThread();
}

void ThreadDisplay::runLoop() { Thread_Display_Loop(); }

void ThreadDisplay::Thread_Display_Loop() {
  EngineScreen* screen = avlib->videoParent();
  ishared->lastflashtime = 0;
  sleepUs(kPausedSleep_us);
  for (;;) {
    while (status.load() == kPaused) {
      if (first_picture_wanted_.load()) showFirstPictureWhileWaiting(screen);
      sleepUs(first_picture_wanted_.load() ? kEmptyRingSleep_us : kPausedSleep_us);
    }
    int64_t sleep_us = 0;
    {
      std::lock_guard<std::mutex> lk(mutex);
      const int s = status.load();
      if (s == kStopped) return;
      if (s == kRunning) sleep_us = displayStep(screen, monotonic_ms());
    }
    // Sleeps happen outside the mutex, and a waiting control call gets the mutex first.
    sleepUs(sleep_us);
    gate_.yieldToWaiters();
  }
}

int64_t ThreadDisplay::untilDue_us(int64_t due_in_ms) const {
  // On the monotonic clock the wait is known: sleep until the picture is due (the sleep is
  // outside the mutex, so control calls are not held up). A clock that follows the sound is
  // anchored again on every chunk and may stand at the end of the sound handed out: poll it.
  if (AvClock_FollowsAudio(ishared)) return kEmptyRingSleep_us;
  return std::clamp<int64_t>(due_in_ms * 1000, kWaitSleep_us, kMaxWaitSleep_us);
}

int64_t ThreadDisplay::displayStep(EngineScreen* screen, int64_t now_ms) {
  if (ishared->hasvtb.load()) return hardwareStep(screen, now_ms);
  return softwareStep(screen, now_ms);
}

void ThreadDisplay::show(EngineScreen* screen, int slot, int64_t pts_ms, int64_t now_ms) {
  ishared->display_pts = pts_ms;
  if (screen) screen->drawToScreen(slot);
  pictures_shown_.fetch_add(1);
  (void)now_ms;
}

void ThreadDisplay::Thread_Display_ShowFirstPicture() {
  if (!firstPictureShown()) first_picture_wanted_ = true;
}

void ThreadDisplay::showFirstPictureWhileWaiting(EngineScreen* screen) {
  std::lock_guard<std::mutex> lk(mutex);
  TAVDecoderShared* r = ishared;
  if (status.load() != kPaused || !first_picture_wanted_.load()) return;
  if (r->hasvtb.load() || firstPictureShown()) {
    // The hardware list gives a picture up as it is taken: it waits for its time.
    first_picture_wanted_ = false;
    return;
  }
  const int decoded = r->decode_videobuf_index.load(std::memory_order_acquire);
  const int rendered = r->render_videobuf_index.load(std::memory_order_acquire);
  const int yuvnum = r->yuvnum.load();
  YUV_frame_info* ring = r->sharedyuv.load(std::memory_order_acquire);
  if (decoded - rendered <= 0 || yuvnum <= 0 || !ring) return;
  // The picture stays in the ring: the clock has not reached it.
  const int slot = rendered % yuvnum;
  show(screen, slot, static_cast<int64_t>(ring[slot].pts_ms), monotonic_ms());
  first_picture_wanted_ = false;
}

ThreadDisplay::StartAnchor ThreadDisplay::anchorFirstPicture(int64_t t, int64_t now_ms) {
  TAVDecoderShared* r = ishared;
  // Once anchored the clock runs: every later display step returns here without the clock lock.
  if (r->VideoStartPlay.load() != 0) return StartAnchor::ClockRuns;
  std::lock_guard<std::mutex> clock(r->Sync_Value_Lock);
  if (r->VideoStartPlay.load() != 0) return StartAnchor::ClockRuns;
  // With sound, the output anchors the clock on the moment its first chunk is heard; a second
  // anchor here would set the pictures off ahead of the sound and then stop them until it
  // catches up. So the pictures wait for the sound, and then follow its clock.
  if (AvClock_AudioLive(r)) {
    if (r->AudioStartPlay.load() != 0) {
      r->VideoStartPlay = 1;
      sound_wait_since_ms_ = -1;
      return StartAnchor::ClockRuns;
    }
    if (sound_wait_since_ms_ < 0) sound_wait_since_ms_ = now_ms;
    if (now_ms - sound_wait_since_ms_ < kSoundWait_ms) return StartAnchor::Wait;
  }
  AvClock_AnchorLocked(r, now_ms, t);
  r->VideoStartPlay = 1;
  sound_wait_since_ms_ = -1;
  return StartAnchor::Anchored;
}

ThreadDisplay::Jump ThreadDisplay::followJump(int64_t t, int64_t next_t, int64_t now_ms, int64_t* c) {
  TAVDecoderShared* r = ishared;
  const auto near = [&](int64_t x) { return x - *c <= kAvClockJump_ms && *c - x <= kAvClockJump_ms; };
  if (near(t)) {
    jump_wait_since_ms_ = -1;
    return Jump::None;
  }
  if (next_t != kNoNext && near(next_t)) {
    jump_wait_since_ms_ = -1;
    return Jump::ShowNow;
  }
  const int64_t off = t - *c;
  Jump action = Jump::None;
  if (AvClock_AudioLive(r)) {
    // A late picture is due anyway; the sound's own jump re-anchors the clock.
    if (off < 0) return Jump::None;
    if (jump_wait_since_ms_ < 0) jump_wait_since_ms_ = now_ms;
    if (now_ms - jump_wait_since_ms_ < kJumpWait_ms) return Jump::Wait;
    // The sound did not follow (a damaged time stamp): show the picture now.
    action = Jump::ShowNow;
  }
  {
    std::lock_guard<std::mutex> clock(r->Sync_Value_Lock);
    AvClock_AnchorLocked(r, now_ms, t);
  }
  jump_wait_since_ms_ = -1;
  *c = AvClock_Now(r, now_ms);
  return action;
}

int64_t ThreadDisplay::softwareStep(EngineScreen* screen, int64_t now_ms) {
  TAVDecoderShared* r = ishared;
  const int decoded = r->decode_videobuf_index.load(std::memory_order_acquire);
  const int rendered = r->render_videobuf_index.load(std::memory_order_acquire);
  const int yuvnum = r->yuvnum.load();
  YUV_frame_info* ring = r->sharedyuv.load(std::memory_order_acquire);
  if (decoded - rendered <= 0 || yuvnum <= 0 || !ring) return kEmptyRingSleep_us;

  const int slot = rendered % yuvnum;
  const int64_t t = static_cast<int64_t>(ring[slot].pts_ms);
  if (anchorFirstPicture(t, now_ms) == StartAnchor::Wait) return kEmptyRingSleep_us;
  int64_t c = AvClock_Now(r, now_ms);
  const int64_t next_t =
      decoded - rendered >= 2 ? static_cast<int64_t>(ring[(rendered + 1) % yuvnum].pts_ms) : kNoNext;
  const Jump jump = followJump(t, next_t, now_ms, &c);
  if (jump == Jump::Wait) return kMaxWaitSleep_us;
  if (jump != Jump::ShowNow && t >= c) return untilDue_us(t - c + 1);
  if (r->lastflashtime > 0 && now_ms - r->lastflashtime <= kMinFrameGap_ms) {
    return untilDue_us(kMinFrameGap_ms + 1 - (now_ms - r->lastflashtime));
  }

  r->lastflashtime = now_ms;
  show(screen, slot, t, now_ms);
  r->render_videobuf_index.store(rendered + 1, std::memory_order_release);
  return 0;
}

int64_t ThreadDisplay::hardwareStep(EngineScreen* screen, int64_t now_ms) {
  TAVDecoderShared* r = ishared;
  HwVideoDecoder* hw = hwVideoDecoder();
  if (!hw) return kEmptyRingSleep_us;
  if (hw->videotoolbox_Get_buf_space() == 1) {
    // No picture may be taken until the list fills. While its earliest picture is not due
    // either, none could be shown before it is: wait for that rather than every millisecond.
    const int64_t h = hw->videotoolbox_GetPts();
    if (r->VideoStartPlay.load() != 0 && h >= 0) {
      const int64_t c = AvClock_Now(r, now_ms);
      if (h > c) return std::max(kEmptyRingSleep_us, untilDue_us(h - c + 1));
    }
    return kEmptyRingSleep_us;
  }

  const int64_t h = hw->videotoolbox_GetPts();
  if (r->VideoStartPlay.load() == 0) {
    const StartAnchor start = anchorFirstPicture(h, now_ms);
    if (start == StartAnchor::Wait) return kEmptyRingSleep_us;
    if (start == StartAnchor::Anchored) {
      int64_t pts = 0;
      if (hw->videotoolbox_GetPicture(r, &pts) == 1) show(screen, 0, pts, now_ms);
      return 0;
    }
  }
  int64_t c = AvClock_Now(r, now_ms);
  const Jump jump = followJump(h, kNoNext, now_ms, &c);
  if (jump == Jump::Wait) return kMaxWaitSleep_us;
  // Not yet due: poll again soon rather than spinning on the list.
  if (jump != Jump::ShowNow && h >= c) return untilDue_us(h - c + 1);
  if (r->lastflashtime > 0 && now_ms - r->lastflashtime <= kMinFrameGap_ms) {
    return untilDue_us(kMinFrameGap_ms + 1 - (now_ms - r->lastflashtime));
  }
  r->lastflashtime = now_ms;
  int64_t pts = 0;
  if (hw->videotoolbox_GetPicture(r, &pts) == 1) show(screen, 0, pts, now_ms);
  return 0;
}

}  // namespace velk
