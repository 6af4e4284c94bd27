#include "play_sampler.h"

#include <algorithm>

#include "engine/av_clock.h"
#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "engine/thread_audio.h"
#include "engine/thread_video.h"

namespace velk::play {

void PlaybackSampler::sample(AvDecoderLib& lib, int64_t now_us, bool loading) {
  TAVDecoderShared& r = *lib.get_shareinfo();
  // The playback's threads exist once it plays (iPlaying is set after they were made).
  std::shared_ptr<ThreadVideo> vt = lib.videoThread();
  if (!vt || r.iPlaying.load() != 1) return;
  const int index = r.decode_videobuf_index.load();
  if (index < last_decode_index_) frames_before_ += last_decode_index_;
  last_decode_index_ = index;
  const bool anchored = r.VideoStartPlay.load() != 0 || r.AudioStartPlay.load() != 0;
  clock_.push_back({now_us, AvClock_Now(&r, now_us / 1000), anchored && !loading});
  if (vt->athread && vt->athread->playQueue) {
    samples_.push_back({now_us, vt->athread->playQueue->position().audibleBytes()});
    const auto& f = vt->athread->audioFormat;
    bytes_per_ms_ = f.sampleRate * f.bytesPerFrame / 1000.0;
    chunks_.read(r.iAudioRefOutputByte.load(), r.iAudioRefPts.load());
  }
}

void PlaybackSampler::startRun(AvDecoderLib& lib) {
  TAVDecoderShared& r = *lib.get_shareinfo();
  // The record still holds (or got during the seek) the last chunk of the run before.
  chunks_.startRun(r.iAudioRefOutputByte.load(), r.iAudioRefPts.load());
  frames_before_ += last_decode_index_;
  last_decode_index_ = 0;
}

int64_t PlaybackSampler::framesDecoded(AvDecoderLib& lib) const {
  return frames_before_ + std::max(last_decode_index_, lib.get_shareinfo()->decode_videobuf_index.load());
}

}  // namespace velk::play
