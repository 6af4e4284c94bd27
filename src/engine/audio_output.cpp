// Refilling one output buffer from the PCM chunks.
#include "engine/audio_output.h"

#include <cstring>
#include <mutex>

#include "engine/audio_pcm_ring.h"
#include "engine/av_clock.h"
#include "engine/av_decoder_shared.h"
#include "engine/thread_audio.h"

namespace velk {

namespace {

// Clock anchoring for a chunk about to play; the chunk's time becomes the audio reference time.
void anchorOnChunk(TAVDecoderShared* sh, int64_t pts, int64_t now_ms) {
  {
    std::lock_guard lk(sh->Sync_Value_Lock);
    const int played = sh->AudioPktDecodedNum.fetch_add(1) + 1;
    if (played % 100 == 0) sh->AudioStartPlay = 0;
    if (sh->VideoStartPlay == 0 && sh->isusing_sysplay == 0) sh->AudioStartPlay = 0;
    if (sh->AudioStartPlay == 1) {
      const int64_t off = pts - AvClock_Now(sh, now_ms);
      if (AvClock_FollowsAudio(sh)) {
        // A clock that follows the sound takes each chunk's time, except a small step back: a
        // chunk is stamped with the time of the pass's last decoded frame, so the stamps of
        // consecutive chunks step back and forth by up to a pass.
        if (off > 0 || off < -kAvClockJump_ms) sh->AudioStartPlay = 0;
      } else if (off > kAvClockJump_ms || off < -kAvClockJump_ms) {
        // The sound's times jumped: anchor on them at once.
        sh->AudioStartPlay = 0;
      }
    }
    if (sh->AudioStartPlay == 0) {
      sh->AudioStartPlay = 1;
      AvClock_AnchorLocked(sh, now_ms, pts);
    }
  }
  sh->iAudioRefPts = pts;
}

}  // namespace

uint32_t Audio_Fill_Output(TAVDecoderShared* sh, uint8_t* out, uint32_t capacity, int64_t now_ms) {
  TPcmEntry* chunk = sh->iCurPcmBuf;
  if (!chunk) {
    chunk = Queue_Pcm_Get(&sh->iPcmQueue);
    sh->iCurPcmBuf = chunk;
  }
  if (!chunk) {
    {
      std::lock_guard lk(sh->Sync_Value_Lock);
      sh->AudioStartPlay = 0;
      // The last chunk has gone out: a clock that followed the sound goes on from its last time.
      if (sh->iAudioInputDone.load()) sh->iAudioEnded = 1;
    }
    std::memset(out, 0, capacity);
    return capacity;
  }
  if (uint8_t* base = sh->iPcmBufBase) sh->iPcmRenderPos = unsigned(chunk->data - base);
  anchorOnChunk(sh, chunk->pts, now_ms);
  // The media time the chunk's sound reaches (its bytes are the sound after the speed change).
  const uint64_t bytes_per_s = uint64_t(sh->iVideoProperties.iSampleRate) * 2 * (sh->real_channel == 1 ? 1 : 2);
  const float speed = sh->fspeed.load();
  const double media_ms =
      bytes_per_s > 0 ? double(chunk->size) * 1000.0 / double(bytes_per_s) * (speed > 0 ? speed : 1.0f) : 0;
  sh->iAudioRefEndPts = chunk->pts + int64_t(media_ms);

  uint32_t n = uint32_t(chunk->size - chunk->used);
  if (n >= kPcmOutputBufferBytes) n = kPcmChunkBytes;
  if (n > capacity) n = capacity;
  Audio_process_all(out, chunk->data + chunk->used, int(n), sh);
  chunk->used += int(n);
  if (chunk->used >= chunk->size) {
    sh->iCurPcmBuf = nullptr;
    delete chunk;
  }
  return n;
}

}  // namespace velk
