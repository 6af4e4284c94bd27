// The PCM format and buffer records of the audio output queue.
#pragma once

#include <cstdint>

namespace velk::platform::audio {

constexpr uint32_t fourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kAudioFormatLinearPCM = fourCC("lpcm");
constexpr uint32_t kLinearPCMFormatFlagIsFloat = 1;
constexpr uint32_t kLinearPCMFormatFlagIsBigEndian = 2;
constexpr uint32_t kLinearPCMFormatFlagIsSignedInteger = 4;
constexpr uint32_t kLinearPCMFormatFlagIsPacked = 8;
constexpr uint32_t kLinearPCMFormatFlagIsAlignedHigh = 16;
constexpr uint32_t kLinearPCMFormatFlagIsNonInterleaved = 32;

// A stream description. The output plays 16-bit signed, native-endian, interleaved PCM with one or
// two channels; anything else is refused when the queue is made.
struct AudioFormat {
  double sampleRate = 0;
  uint32_t formatID = kAudioFormatLinearPCM;
  uint32_t formatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked |
                         kLinearPCMFormatFlagIsAlignedHigh;
  uint32_t bitsPerChannel = 16;
  uint32_t channelsPerFrame = 0;
  uint32_t framesPerPacket = 1;
  uint32_t bytesPerFrame = 0;
  uint32_t bytesPerPacket = 0;

  // 16-bit interleaved PCM at rate with the given channel count.
  static AudioFormat pcm16(int sample_rate, int channels) {
    AudioFormat f;
    f.sampleRate = sample_rate;
    f.channelsPerFrame = uint32_t(channels);
    f.bytesPerFrame = f.bytesPerPacket = uint32_t(2 * channels);
    return f;
  }
  // True when the output can play this format.
  bool isPlayable() const;
};

// One buffer of an output queue. The queue allocates it and owns its memory; the caller fills
// audioData and sets audioDataByteSize (at most audioDataBytesCapacity) before enqueueing it.
struct AudioBuffer {
  void* const audioData;
  const uint32_t audioDataBytesCapacity;
  uint32_t audioDataByteSize = 0;

 protected:
  AudioBuffer(void* data, uint32_t capacity) : audioData(data), audioDataBytesCapacity(capacity) {}
  ~AudioBuffer() = default;
};

class OutputQueue;

// Called on the output's own thread once for every buffer the queue is done with: played to its
// end, or discarded by a flush. The callback may refill and enqueue the buffer again.
using OutputCallback = void (*)(void* userData, OutputQueue* queue, AudioBuffer* buffer);

// Results of the queue's calls (0 is success).
constexpr int kAudioQueueErrInvalidParameter = -50;
constexpr int kAudioQueueErrInvalidBuffer = -66687;
constexpr int kAudioQueueErrBufferInQueue = -66682;
constexpr int kAudioQueueErrInvalidQueue = -66684;  // disposed
constexpr int kAudioQueueErrInvalidThread = -66683;  // dispose from the queue's own callback

}  // namespace velk::platform::audio
