// The SDL2 backend: an audio device whose callback drains the queue.
#pragma once

#include <SDL2/SDL.h>

#include <memory>

#include "platform/audio/output_queue.h"

namespace velk::platform::audio {

class SdlOutput final : public OutputQueue {
 public:
  // Opens the default device for the format; null (after a log line) when SDL's audio cannot be
  // initialised or no device opens.
  static std::shared_ptr<SdlOutput> open(const AudioFormat& format, OutputCallback callback, void* userData,
                                         const OutputConfig& config);
  ~SdlOutput() override;

  SdlOutput(const AudioFormat& format, OutputCallback callback, void* userData, const OutputConfig& config,
            int64_t latency_us);

 private:
  static void deviceCallback(void* userdata, Uint8* stream, int len);
  void onStart() override;
  void shutdown() override;

  SDL_AudioDeviceID device_ = 0;
  bool device_running_ = false;  // guarded by mutex_
};

}  // namespace velk::platform::audio
