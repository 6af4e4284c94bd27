// What the audio output callback does with one buffer: takes the next PCM chunk, anchors the A/V
// clock on it, and copies its next bytes through channel selection and gain.
#pragma once

#include <cstdint>

namespace velk {

struct TAVDecoderShared;

// Fills `out` (capacity bytes, at least 16,384 for whole chunks) for the output and returns the
// bytes to play. With no chunk in play and none queued: the whole capacity of silence, and the
// clock is to be anchored again on the next chunk; once the audio input is used up, the sound has
// ended (iAudioEnded) and a clock that followed it goes on from the last chunk's time. A clock
// that follows the sound is anchored on every chunk. Otherwise the chunk's next bytes (8,192 when
// 16,384 or more are left), the chunk freed once played to its end; the clock is anchored
// (AvSyncTime = now_ms, AvSyncPts = the chunk's time) on the first chunk after an empty queue or
// a start, on every 100th buffer that plays a chunk, on every chunk while no picture has
// anchored it (unless the system player is in use), and on a chunk whose time is further than
// kAvClockJump_ms from the clock. Runs on the output's thread, which alone
// owns iCurPcmBuf and takes chunks from iPcmQueue.
uint32_t Audio_Fill_Output(TAVDecoderShared* shared, uint8_t* out, uint32_t capacity,
                           int64_t now_ms);

}  // namespace velk
