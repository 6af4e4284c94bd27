// A minimal player screen for playback tests: a frame ring in memory, a record of every draw and
// of every call the engine makes, and a front object with its main loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/av_decoder_lib.h"
#include "engine/engine_screen.h"
#include "library/media_item.h"
#include "platform/core/runloop.h"

namespace velk::test {

// One drawToScreen call.
struct DrawRecord {
  int slot = 0;
  int64_t pts_ms = 0;     // the slot's time when it was drawn
  int64_t at_ms = 0;      // monotonic time of the draw
  uint8_t y0 = 0;         // first luma byte of the slot
  bool repeated = false;  // the slot holds the picture before it again
};

class RecordingScreen : public EngineScreen {
 public:
  explicit RecordingScreen(AvDecoderLib* lib);
  ~RecordingScreen() override;

  void fillMediaInfo() override {}
  void Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) override;
  void Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) override;
  void loadStreamMediaStart() override;
  void loadStreamMediaSucceed() override;
  void StopPlayAndSwitchView() override;
  void drawToScreen(int slot) override;
  std::shared_ptr<MediaItem> mediaItem() override { return item; }
  int getIs264() override { return 0; }
  float playSpeed() override { return speed.load(); }
  bool loadingViewHidden() override { return !loading_shown.load(); }

  std::vector<DrawRecord> draws() const;
  size_t drawCount() const;

  std::shared_ptr<MediaItem> item = std::make_shared<MediaItem>();
  std::atomic<float> speed{1.0f};
  std::atomic<bool> loading_shown{false};
  std::atomic<int> end_reports{0};
  std::atomic<int> loading_starts{0};
  std::atomic<int> loading_succeeds{0};
  // Called (main thread) each time the loading notice is taken down; set before the playback.
  std::function<void()> on_loading_succeed;
  std::atomic<int> ring_inits{0};
  std::atomic<bool> fail_ring{false};  // Opengl_Init_Yuvbuf_VC leaves sharedyuv null
  std::atomic<int> ring_releases{0};
  // State at the last end report.
  std::atomic<bool> ring_null_at_report{false};
  std::atomic<bool> handle_null_at_report{false};
  std::atomic<bool> eof_at_report{false};
  std::atomic<bool> on_main_at_report{false};

 private:
  void freeRing();

  AvDecoderLib* lib_;
  YUV_frame_info* ring_ = nullptr;  // main thread (ring set-up and release)
  int ring_slots_ = 0;
  mutable std::mutex mutex_;  // guards draws_
  std::vector<DrawRecord> draws_;
};

// A front object, a screen and a real-clock main loop on the test's thread.
struct PlaybackHost {
  PlaybackHost();
  ~PlaybackHost();

  // The screen's record for a file (probe first when probe is true), set up for the engine.
  void prepareFile(const std::string& path, bool probe = true, bool want_audio = true);
  // The screen's record for a network stream (kind 3) at url, with video and audio wanted.
  void prepareStream(const std::string& url);
  // Runs the main loop until pred holds or timeout_ms passed.
  bool runUntil(const std::function<bool()>& pred, int64_t timeout_ms);
  void runFor(int64_t ms);
  TAVDecoderShared& shared() { return *lib.get_shareinfo(); }

  platform::ScopedMainLoop loop;
  AvDecoderLib lib;
  RecordingScreen screen{&lib};
};

}  // namespace velk::test
