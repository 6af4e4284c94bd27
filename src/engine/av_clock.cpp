// The A/V clock rule and its anchor.
#include "engine/av_clock.h"

#include "engine/av_decoder_shared.h"
#include "platform/core/clock.h"

namespace velk {

namespace {

bool audioLeadsTheClock(const TAVDecoderShared* r) {
  return r->iVideoProperties.iHasAudio && (r->livestream.load(std::memory_order_relaxed) != 0 ||
                                           r->fspeed.load(std::memory_order_relaxed) != 1.0f);
}

}  // namespace

bool AvClock_AudioLive(const TAVDecoderShared* r) {
  return r->iVideoProperties.iHasAudio && r->iAudioEnded.load(std::memory_order_relaxed) == 0;
}

bool AvClock_FollowsAudio(const TAVDecoderShared* r) {
  return audioLeadsTheClock(r) && r->iAudioEnded.load(std::memory_order_relaxed) == 0;
}

int64_t AvClock_Now(const TAVDecoderShared* r, int64_t now_ms) {
  if (AvClock_FollowsAudio(r)) return r->iAudioRefPts.load(std::memory_order_relaxed);
  const auto anchor_time = static_cast<int64_t>(r->AvSyncTime.load(std::memory_order_relaxed));
  int64_t elapsed = now_ms - anchor_time;
  // After the sound of a clock that followed it, media time passes at the play speed.
  const float speed = r->fspeed.load(std::memory_order_relaxed);
  if (audioLeadsTheClock(r) && speed > 0) elapsed = static_cast<int64_t>(double(elapsed) * speed);
  return elapsed + r->AvSyncPts.load(std::memory_order_relaxed);
}

int64_t AvClock_Now(const TAVDecoderShared* r) { return AvClock_Now(r, monotonic_ms()); }

void AvClock_AnchorLocked(TAVDecoderShared* r, int64_t now_ms, int64_t pts_ms) {
  r->AvSyncTime.store(static_cast<uint64_t>(now_ms), std::memory_order_relaxed);
  r->AvSyncPts.store(pts_ms, std::memory_order_relaxed);
}

}  // namespace velk
