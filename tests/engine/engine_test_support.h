// Helpers shared by the engine tests: a fake player screen, hand-made packets and an opened medium.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "avdecoder/alllib.h"
#include "engine/engine_screen.h"
#include "support/command.h"

namespace velk::test {

// A player screen that records what the engine asks of it.
class FakeScreen : public EngineScreen {
 public:
  explicit FakeScreen(AvDecoderLib* lib = nullptr) : lib_(lib) {}
  void fillMediaInfo() override;
  void Opengl_Init_Yuvbuf_VC(AvDecoderLib*) override {}
  void Opengl_Release_Yuvbuf_VC(AvDecoderLib*) override {}
  void loadStreamMediaStart() override {}
  void loadStreamMediaSucceed() override {}
  void StopPlayAndSwitchView() override {}
  void drawToScreen(int) override {}
  std::shared_ptr<MediaItem> mediaItem() override { return nullptr; }
  int getIs264() override { return 0; }
  float playSpeed() override { return 1.0f; }
  bool loadingViewHidden() override { return true; }

  int fill_calls = 0;
  bool table_at_fill = false;  // the front object held a stream table at the last fillMediaInfo
  int count_at_fill = -1;

 private:
  AvDecoderLib* lib_;
};

// A packet of `size` bytes of stream `stream` with dts = pts = ts.
VelkPacket* makePacket(int64_t ts, bool key, int size = 16, int stream = 0);
int64_t packetTs(const VelkPacket* pkt);

// Opens a medium into a record's decoder properties with the given wanted streams; closes it on
// destruction.
struct OpenedRecordMedia {
  OpenedRecordMedia(TVideoProperties* props, const std::string& path, int want_video,
                    int want_audio, int want_subtitle);
  ~OpenedRecordMedia();
  OpenedRecordMedia(const OpenedRecordMedia&) = delete;
  OpenedRecordMedia& operator=(const OpenedRecordMedia&) = delete;

  TVideoProperties* props;
  StreamTitle* table = nullptr;
  int result = -1;
};

}  // namespace velk::test
