// The audio thread's speed changer: a sonic stream and the staging buffer its output is collected
// in. Owned by one audio thread object and used under that object's mutex only.
#pragma once

#include <cstdint>
#include <memory>

struct sonicStreamStruct;

namespace velk {

class AudioSpeedChanger {
 public:
  static constexpr int kStagingBytes = 921'600;
  static constexpr int kPieceBytes = 4'096;  // largest piece written to the stream at once

  AudioSpeedChanger() = default;
  ~AudioSpeedChanger() { close(); }
  AudioSpeedChanger(const AudioSpeedChanger&) = delete;
  AudioSpeedChanger& operator=(const AudioSpeedChanger&) = delete;

  // Creates the stream for interleaved 16-bit PCM and the staging buffer. False (nothing open)
  // when either cannot be made or the format is unusable.
  bool open(int sample_rate, int channels);
  void close();
  bool isOpen() const { return stream_ != nullptr; }

  // Feeds `bytes` of PCM to the stream at `speed`, in pieces of at most kPieceBytes; after each
  // piece every frame the stream has ready is appended to the staging buffer. Frames beyond
  // max_out_bytes (or beyond the staging buffer) are read and dropped, never written past either
  // bound. Frames the stream still holds wait for the next call. Returns the bytes collected,
  // which staging() then holds.
  int change(float speed, const uint8_t* pcm, int bytes, int max_out_bytes);
  const uint8_t* staging() const { return staging_.get(); }

  // Forces out and drops everything the stream holds, so that no audio from before (a seek, a
  // run at another speed) comes out later. The stream is left at speed 1.
  void discard();
  // The speed the stream was last run at (1 after open and discard).
  float heldSpeed() const { return speed_; }
  // Frames the stream has ready to read (for tests).
  int framesReady() const;

 private:
  // Reads every ready frame: into the staging buffer from `*collected` up to `limit` bytes, the
  // rest dropped.
  void drain(int* collected, int limit);

  sonicStreamStruct* stream_ = nullptr;
  std::unique_ptr<uint8_t[]> staging_;
  int channels_ = 0;
  float speed_ = 1.0f;
};

}  // namespace velk
