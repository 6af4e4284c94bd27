// The engine's A/V clock in milliseconds of media time.
//
// With audio, when the medium is a network stream (or any network input) or plays at a speed
// other than 1, the clock follows the sound: the output anchors it on every chunk at the moment
// that chunk is heard, it runs on at the play speed from there, and it never passes the end of
// the chunk handed to the output last while the sound plays. Otherwise it runs on the monotonic
// clock from the last anchor: now - AvSyncTime + AvSyncPts. Once the sound has ended, a clock
// that followed it goes on from the last audio time at the play speed, so that the pictures after
// the sound still become due. The display thread anchors it on the first picture after every
// start, continue or pause; the audio output callback on audio chunks.
#pragma once

#include <cstdint>

namespace velk {

struct TAVDecoderShared;

// A picture or chunk whose time is further than this from the clock marks a jump in the
// medium's times (joined recordings, a damaged time stamp): the clock is anchored again on it
// rather than waited for.
constexpr int64_t kAvClockJump_ms = 3'000;

// True while the clock follows the sound (see above) and the sound has not ended.
bool AvClock_FollowsAudio(const TAVDecoderShared* shared);

// True while the medium plays with sound that has not ended yet: the output anchors the clock.
bool AvClock_AudioLive(const TAVDecoderShared* shared);

// The clock at monotonic time now_ms (signed arithmetic). Reads the anchor without the lock.
int64_t AvClock_Now(const TAVDecoderShared* shared, int64_t now_ms);
int64_t AvClock_Now(const TAVDecoderShared* shared);

// Anchors the clock: AvSyncTime = now_ms, AvSyncPts = pts_ms. The caller holds Sync_Value_Lock.
void AvClock_AnchorLocked(TAVDecoderShared* shared, int64_t now_ms, int64_t pts_ms);

}  // namespace velk
