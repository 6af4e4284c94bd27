#include "platform/audio/sdl_output.h"

#include "platform/core/clock.h"
#include "platform/core/leak_check.h"
#include "platform/core/log.h"

namespace velk::platform::audio {

namespace {

int deviceFrames(const AudioFormat& format, int period_ms) {
  const double wanted = format.sampleRate * period_ms / 1000.0;
  int frames = 256;
  while (frames < wanted && frames < 16384) frames *= 2;
  return frames;
}

}  // namespace

std::shared_ptr<SdlOutput> SdlOutput::open(const AudioFormat& format, OutputCallback callback, void* userData,
                                           const OutputConfig& config) {
  IgnoreSystemLeaks ignore;  // SDL's per-thread error text, never freed on engine threads
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logf("audio: SDL audio unavailable (%s); using the null output", SDL_GetError());
    return nullptr;
  }
  const int frames = deviceFrames(format, config.period_ms);
  auto out = std::make_shared<SdlOutput>(format, callback, userData, config,
                                         int64_t(frames) * 1000000 / int64_t(format.sampleRate));
  SDL_AudioSpec want{};
  want.freq = int(format.sampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = Uint8(format.channelsPerFrame);
  want.samples = Uint16(frames);
  want.callback = &SdlOutput::deviceCallback;
  want.userdata = out.get();
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (out->device_ == 0) {
    logf("audio: no SDL audio device (%s); using the null output", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return out;
}

SdlOutput::SdlOutput(const AudioFormat& format, OutputCallback callback, void* userData,
                     const OutputConfig& config, int64_t latency_us)
    : OutputQueue(Backend::Sdl, format, callback, userData, config, latency_us) {}

SdlOutput::~SdlOutput() { dispose(); }

void SdlOutput::deviceCallback(void* userdata, Uint8* stream, int len) {
  auto* self = static_cast<SdlOutput*>(userdata);
  std::unique_lock lk(self->mutex_);
  self->renderLocked(stream, size_t(len), monotonic_us());
  self->deliver(lk);
}

// The device is unpaused at the first start and runs until shutdown; while the queue is paused or
// stopped its callback plays silence. Driving SDL_PauseAudioDevice from start and pause as well
// would let two threads' calls reach SDL in another order than the one they set the state in.
void SdlOutput::onStart() {
  {
    std::lock_guard lk(mutex_);
    if (device_running_ || state_ != State::Running) return;
    device_running_ = true;
  }
  SDL_PauseAudioDevice(device_, 0);
}

void SdlOutput::shutdown() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for the callback thread to end
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace velk::platform::audio
