// Speed change through sonic, collected into a bounded staging buffer.
#include "engine/audio_speed.h"

#include <sonic.h>

#include <algorithm>
#include <new>

namespace velk {

// Closing first frees any earlier stream. Members are set only after both the stream and the
// staging buffer exist, so a failure leaves nothing open.
bool AudioSpeedChanger::open(int sample_rate, int channels) {
  close();
  if (sample_rate <= 0 || channels < 1 || channels > 2) return false;
  std::unique_ptr<uint8_t[]> staging(new (std::nothrow) uint8_t[kStagingBytes]);
  if (!staging) return false;
  sonicStream stream = sonicCreateStream(sample_rate, channels);
  if (!stream) return false;
  stream_ = stream;
  staging_ = std::move(staging);
  channels_ = channels;
  speed_ = 1.0f;
  return true;
}

void AudioSpeedChanger::close() {
  if (stream_) sonicDestroyStream(stream_);
  stream_ = nullptr;
  staging_.reset();
  channels_ = 0;
  speed_ = 1.0f;
}

int AudioSpeedChanger::framesReady() const { return stream_ ? sonicSamplesAvailable(stream_) : 0; }

void AudioSpeedChanger::drain(int* collected, int limit) {
  const int frame_bytes = 2 * channels_;
  for (;;) {
    // Counts whole frames only. With stereo (4-byte frames), 2 bytes of room give 0, so the rest
    // is dropped.
    const int room_frames = (limit - *collected) / frame_bytes;
    if (room_frames > 0) {
      auto* out = reinterpret_cast<short*>(staging_.get() + *collected);
      const int got = sonicReadShortFromStream(stream_, out, room_frames);
      // Ends once the stream has no frames ready.
      if (got <= 0) return;
      *collected += got * frame_bytes;
    } else {
      // No room left: read the rest into scratch space and drop it.
      short scratch[kPieceBytes / 2];
      // The scratch array is exactly kPieceBytes long, so reading kPieceBytes / frame_bytes frames
      // fills it without overrun.
      if (sonicReadShortFromStream(stream_, scratch, kPieceBytes / frame_bytes) <= 0) return;
    }
  }
}

int AudioSpeedChanger::change(float speed, const uint8_t* pcm, int bytes, int max_out_bytes) {
  if (!stream_ || !pcm || bytes <= 0) return 0;
  if (speed != speed_) {
    sonicSetSpeed(stream_, speed);
    speed_ = speed;
  }
  const int frame_bytes = 2 * channels_;
  // A negative max_out_bytes becomes 0, so every frame is dropped.
  const int limit = std::clamp(max_out_bytes, 0, kStagingBytes);
  int collected = 0;
  for (int done = 0; done + frame_bytes <= bytes;) {
    // Rounds down to whole frames. For 10,002 stereo bytes the pieces are 4,096, 4,096 and 1,808,
    // and the last 2 bytes are never fed.
    const int piece = std::min(kPieceBytes, bytes - done) / frame_bytes * frame_bytes;
    // sonic takes a non-const pointer but only reads the samples.
    auto* samples = reinterpret_cast<short*>(const_cast<uint8_t*>(pcm + done));
    // A failed write ends the call with what was collected so far.
    if (!sonicWriteShortToStream(stream_, samples, piece / frame_bytes)) break;
    done += piece;
    drain(&collected, limit);
  }
  return collected;
}

void AudioSpeedChanger::discard() {
  if (!stream_) return;
  sonicFlushStream(stream_);
  int collected = 0;
  // A limit of 0 sends every flushed frame to scratch.
  drain(&collected, 0);
  sonicSetSpeed(stream_, 1.0f);
  speed_ = 1.0f;
}

}  // namespace velk
