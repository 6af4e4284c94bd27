// A stand-in for the app delegate in tests: a hub holding one media library, registered for both
// device kinds while it lives.
#pragma once

#include "app/app_hub.h"
#include "library/media_factory.h"

namespace velk::test {

class TestHub : public AppHub {
 public:
  TestHub() {
    setInstance(Slot::Phone, this);
    setInstance(Slot::Pad, this);
  }
  ~TestHub() override {
    setInstance(Slot::Phone, nullptr);
    setInstance(Slot::Pad, nullptr);
  }
  MediaFactory* mediaFactory() override { return &factory; }
  AvDecoderLib* avDecoder() override { return nullptr; }
  void refreshMediaDataWithDirectory(const std::optional<std::string>& folder) override {
    factory.initMedias(0, folder);
  }

  MediaFactory factory;
};

}  // namespace velk::test
