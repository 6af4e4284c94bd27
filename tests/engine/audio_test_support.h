// Helpers for the audio engine tests: tone files, a record set up for audio decoding as a start
// leaves it, a stand-in for the output that takes chunks, and a pitch estimate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/av_decoder_lib.h"
#include "engine_test_support.h"

namespace velk::test {

// Writes a 16-bit PCM WAV file: a sine tone of freq_hz at amplitude (0..1) for tone_s seconds,
// the same on every channel, then silence_s seconds of silence. False on a write failure.
bool writeToneWav(const std::string& path, int sample_rate, int channels, double tone_s,
                  double freq_hz, double amplitude, double silence_s = 0);

// A front object whose record holds an opened audio-only medium, set as the video thread leaves
// it for the audio thread: queues set up, ring positions and packet state as after a start,
// fspeed 1, real_channel from the decoder.
struct AudioRecord {
  explicit AudioRecord(const std::string& path, int max_audio_packets = 50);
  ~AudioRecord();
  // Puts the ring, the packet state and the queues back as a start does (not the demuxer).
  void resetAsStart();

  AvDecoderLib lib;
  TAVDecoderShared* sh;
  std::unique_ptr<OpenedRecordMedia> media;
};

struct TakenChunk {
  int64_t pts;
  int size;
  unsigned offset;  // from iPcmBufBase
};

// Takes every queued chunk as the output would: the render position follows each, its bytes are
// appended to pcm (when not null) and its record to chunks (when not null).
void takeChunks(TAVDecoderShared* sh, std::vector<int16_t>* pcm, std::vector<TakenChunk>* chunks);

// The frequency in [lo_hz, hi_hz] (1 Hz steps) with the most energy in the first channel of
// interleaved samples, over at most one second from first_frame.
double dominantFrequency(const std::vector<int16_t>& pcm, int channels, int sample_rate,
                         size_t first_frame, double lo_hz, double hi_hz);

}  // namespace velk::test
