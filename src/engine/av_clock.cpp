// The A/V clock rule and its anchor.
#include "engine/av_clock.h"

#include <algorithm>

#include "engine/av_decoder_shared.h"
#include "platform/core/clock.h"

namespace velk {

namespace {

// How far a clock that follows the sound may run past the end of the chunk handed out last
// (chunk stamps run late by up to a decode pass).
constexpr int64_t kFollowSlack_ms = 250;

bool audioLeadsTheClock(const TAVDecoderShared* r) {
  return r->iVideoProperties.iHasAudio && (r->livestream.load(std::memory_order_relaxed) != 0 ||
                                           r->read_ahead.load(std::memory_order_relaxed) != 0 ||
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
  const auto anchor_time = static_cast<int64_t>(r->AvSyncTime.load(std::memory_order_relaxed));
  const int64_t anchor_pts = r->AvSyncPts.load(std::memory_order_relaxed);
  if (!audioLeadsTheClock(r)) return now_ms - anchor_time + anchor_pts;
  // Following the sound: the output anchors on every chunk at the moment it is heard, and media
  // time passes at the play speed from there; while the sound plays the clock never passes the
  // end of the chunk handed out last (sound that stalls stops the pictures), after it the clock
  // runs on.
  const float speed = r->fspeed.load(std::memory_order_relaxed);
  const double elapsed = double(now_ms - anchor_time) * (speed > 0 ? speed : 1.0f);
  const int64_t c = anchor_pts + static_cast<int64_t>(elapsed);
  if (r->iAudioEnded.load(std::memory_order_relaxed) != 0) return c;
  return std::min(c, r->iAudioRefEndPts.load(std::memory_order_relaxed) + kFollowSlack_ms);
}

int64_t AvClock_Now(const TAVDecoderShared* r) { return AvClock_Now(r, monotonic_ms()); }

void AvClock_AnchorLocked(TAVDecoderShared* r, int64_t now_ms, int64_t pts_ms) {
  r->AvSyncTime.store(static_cast<uint64_t>(now_ms), std::memory_order_relaxed);
  r->AvSyncPts.store(pts_ms, std::memory_order_relaxed);
}

}  // namespace velk
