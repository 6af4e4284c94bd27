/*
 * Builds inputs and reads outputs for the audio engine tests. writeToneWav renders a tone into a
 * 16-bit PCM WAV, and AudioRecord opens a medium into the decoder library's shared record and
 * primes its queues and ring positions. takeChunks drains the PCM queue as the output would, and
 * dominantFrequency scans frequencies with a Goertzel filter. The constructor opens the medium
 * before it reads the decoder's channel count.
 */
#include "audio_test_support.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "engine/audio_pcm_ring.h"
#include "engine/packet_queue.h"
#include "support/paths.h"

namespace velk::test {

namespace {

// Appends v's four bytes in host byte order.
void put32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void put16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }

}  // namespace

bool writeToneWav(const std::string& path, int rate, int channels, double tone_s, double freq_hz,
                  double amplitude, double silence_s) {
  // Frame counts truncate: 1.0 s at 44100 Hz gives 44100 tone frames, and the silence frames
  // follow them.
  const auto tone_frames = size_t(tone_s * rate);
  const auto frames = tone_frames + size_t(silence_s * rate);
  std::string pcm;
  pcm.reserve(frames * channels * 2);
  for (size_t i = 0; i < frames; ++i) {
    double v = i < tone_frames ? amplitude * std::sin(2 * M_PI * freq_hz * double(i) / rate) : 0;
    // Scales to int16 with rounding, so amplitude 0.5 peaks at lround(16383.5) = 16384.
    auto s = int16_t(std::lround(v * 32767));
    for (int c = 0; c < channels; ++c) put16(pcm, uint16_t(s));
  }
  std::string wav = "RIFF";
  // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of fmt chunk and 8 of
  // data header make 36, plus the samples.
  put32(wav, uint32_t(36 + pcm.size()));
  wav += "WAVEfmt ";
  put32(wav, 16);
  put16(wav, 1);
  put16(wav, uint16_t(channels));
  put32(wav, uint32_t(rate));
  // Byte rate and block align assume 2 bytes per sample, so 44100 Hz stereo gives 176400 and 4.
  put32(wav, uint32_t(rate * channels * 2));
  put16(wav, uint16_t(channels * 2));
  put16(wav, 16);
  wav += "data";
  put32(wav, uint32_t(pcm.size()));
  wav += pcm;
  return writeFile(path, wav);
}

AudioRecord::AudioRecord(const std::string& path, int max_audio_packets) : sh(lib.get_shareinfo()) {
  media = std::make_unique<OpenedRecordMedia>(&sh->iVideoProperties, path, -1, -2, -1);
  sh->iMaxAudioPacketNum = max_audio_packets;
  sh->iPcmBufBase = alignPcmRingBase(lib.Pcm_Out_Buf());
  // Uses the channel count that the decoder opened just above reported, so the medium must be
  // opened first.
  sh->real_channel = sh->iVideoProperties.iDecodeChannels == 1 ? 1 : 2;
  sh->fspeed = 1.0f;
  resetAsStart();
}

AudioRecord::~AudioRecord() {
  sh->releaseAudioState();
  Queue_Pcm_End(&sh->iPcmQueue);
  Queue_Packet_End(&sh->iAudioPktQueue);
  Queue_Packet_End(&sh->iVideoPktQueue);
  Queue_Packet_End(&sh->iSubTitlePktQueue);
  media.reset();
}

void AudioRecord::resetAsStart() {
  sh->releaseAudioState();
  sh->iPcmDecodePos = 0;
  sh->iPcmRenderPos = kPcmRingWrapBytes;
  sh->iNeedNextAudioPacket = 1;
  sh->VideoStartPlay = 0;
  sh->AudioStartPlay = 0;
  Queue_Packet_Init(&sh->iAudioPktQueue);
  Queue_Packet_Init(&sh->iVideoPktQueue);
  Queue_Packet_Init(&sh->iSubTitlePktQueue);
  Queue_Pcm_Init(&sh->iPcmQueue);
  sh->iEof = 0;
}

void takeChunks(TAVDecoderShared* sh, std::vector<int16_t>* pcm, std::vector<TakenChunk>* chunks) {
  while (TPcmEntry* e = Queue_Pcm_Get(&sh->iPcmQueue)) {
    // The offset of the chunk's bytes from the ring base; the render position moves to it as each
    // chunk is taken.
    const auto offset = unsigned(e->data - sh->iPcmBufBase.load());
    sh->iPcmRenderPos = offset;
    if (pcm) {
      const size_t at = pcm->size();
      // Copies whole 16-bit samples only, so an odd final byte is dropped.
      pcm->resize(at + size_t(e->size) / 2);
      std::memcpy(pcm->data() + at, e->data, size_t(e->size) / 2 * 2);
    }
    if (chunks) chunks->push_back({e->pts, e->size, offset});
    // Each taken entry is deleted here, so callers keep only copies of its bytes and fields.
    delete e;
  }
}

double dominantFrequency(const std::vector<int16_t>& pcm, int channels, int rate,
                         size_t first_frame, double lo_hz, double hi_hz) {
  const size_t frames = pcm.size() / size_t(channels);
  if (first_frame >= frames) return 0;
  // Takes at most one second of frames (44100 at 44.1 kHz), or fewer near the end of the data.
  const size_t n = std::min(frames - first_frame, size_t(rate));
  // With best_power at -1, the first tested frequency wins even on all-zero input; an empty range
  // (lo_hz > hi_hz) returns 0.
  double best_hz = 0, best_power = -1;
  for (double f = lo_hz; f <= hi_hz; f += 1.0) {
    // Goertzel filter at f.
    const double coeff = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
      // Steps over interleaved frames and reads channel 0 only.
      const double s0 = pcm[(first_frame + i) * size_t(channels)] + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    // The strict comparison keeps the lowest frequency on ties.
    if (power > best_power) {
      best_power = power;
      best_hz = f;
    }
  }
  return best_hz;
}

}  // namespace velk::test
