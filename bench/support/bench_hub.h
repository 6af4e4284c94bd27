// The app delegate's part the player screen uses, for benchmarks that drive the real screen
// headless: the media library and the engine front object, registered as the app's hub while it
// lives.
#pragma once

#include <memory>

#include "app/app_hub.h"
#include "engine/av_decoder_lib.h"
#include "library/media_factory.h"
#include "app/player_lifecycle.h"

namespace velk::bench {

class BenchHub : public AppHub {
 public:
  BenchHub() {
    setInstance(Slot::Phone, this);
    setInstance(Slot::Pad, this);
  }
  ~BenchHub() override {
    setInstance(Slot::Phone, nullptr);
    setInstance(Slot::Pad, nullptr);
  }
  MediaFactory* mediaFactory() override { return &factory; }
  AvDecoderLib* avDecoder() override { return &lib; }
  void setVideoController(std::weak_ptr<PlayerLifecycle> player) override { controller = std::move(player); }
  std::shared_ptr<PlayerLifecycle> videoController() override { return controller.lock(); }

  MediaFactory factory;
  AvDecoderLib lib;
  std::weak_ptr<PlayerLifecycle> controller;
};

}  // namespace velk::bench
