// What the main loop samples of a running playback, for the A/V offset and the picture counts:
// the pictures decoded (the engine's decode index starts again at every restart), the audio
// output's audible position and the chunk the engine handed to it last, and the engine's clock.
#pragma once

#include <cstdint>
#include <vector>

#include "play_stats.h"

namespace velk {
class AvDecoderLib;
}

namespace velk::play {

class PlaybackSampler {
 public:
  // One sample at now_us (`loading`: the host shows the loading notice); nothing while the
  // engine is not playing.
  void sample(AvDecoderLib& lib, int64_t now_us, bool loading = false);
  // A seek has been made: the decode index starts again and a new run of sound begins.
  void startRun(AvDecoderLib& lib);
  // Every picture decoded so far (also those of the run in progress).
  int64_t framesDecoded(AvDecoderLib& lib) const;

  const std::vector<AudibleSample>& samples() const { return samples_; }
  const std::vector<ClockSample>& clock() const { return clock_; }
  const ChunkLog& chunks() const { return chunks_; }
  double bytesPerMs() const { return bytes_per_ms_; }

 private:
  std::vector<AudibleSample> samples_;
  std::vector<ClockSample> clock_;
  ChunkLog chunks_;
  int64_t frames_before_ = 0;  // decoded in the runs before the current index's
  int last_decode_index_ = 0;
  double bytes_per_ms_ = 0;
};

}  // namespace velk::play
