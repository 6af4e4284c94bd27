// Channel selection and gain of the audio output's 16-bit samples.
#include <algorithm>
#include <cstring>

#include "avdecoder/pcm/pcm.h"
#include "engine/av_decoder_shared.h"
#include "engine/thread_audio.h"

namespace velk {

namespace {

constexpr int kBlockBytes = 64;
constexpr float kMaxVolume = 10.0f;

int16_t load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

// One sample of each pair over the other: direction 0 the first over the second, else the
// second over the first. Whole blocks through the kernel, the remaining bytes pair by pair.
void selectChannel(uint8_t* src, int n, int direction) {
  const int blocks = n / kBlockBytes;
  copy_channel_lr(src, blocks, 16, direction);
  for (int i = blocks * kBlockBytes; i + 4 <= n; i += 4) {
    if (direction == 0) {
      std::memcpy(src + i + 2, src + i, 2);
    } else {
      std::memcpy(src + i, src + i + 2, 2);
    }
  }
}

// Gain above 1, saturated: whole blocks in fixed point by the kernel, the remaining samples by
// float multiplication truncated toward zero.
void amplify(uint8_t* out, const uint8_t* src, int n, float volume, int shift_value) {
  const int blocks = n / kBlockBytes;
  amplify_volume(src, blocks, 16, shift_value, out);
  int i = blocks * kBlockBytes;
  for (; i + 2 <= n; i += 2) {
    const float v = float(load16(src + i)) * volume;
    const float clamped = std::clamp(v, -32768.0f, 32767.0f);
    store16(out + i, int16_t(clamped));
  }
  if (i < n) out[i] = src[i];  // an odd last byte is no sample
}

}  // namespace

void Audio_process_all(uint8_t* out, uint8_t* src, int n, TAVDecoderShared* shared) {
  if (!out || !src || n <= 0 || !shared) return;
  float volume = shared->fvolume;
  if (volume > 1.0f) {
    volume = std::min(volume, kMaxVolume);
    shared->fvolume = volume;
    shared->shifhtvalue = int(volume * 2048);
  }
  switch (shared->audio_lr_channel.load()) {
    case 3:
      std::memset(out, 0, size_t(n));
      return;
    case 1:
      selectChannel(src, n, 0);
      break;
    case 2:
      selectChannel(src, n, 1);
      break;
    default:
      break;
  }
  if (volume > 1.0f) {
    amplify(out, src, n, volume, shared->shifhtvalue);
  } else {
    std::memcpy(out, src, size_t(n));
  }
}

}  // namespace velk
