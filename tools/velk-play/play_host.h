// The minimal host that stands in for the player screen in velk-play: a frame ring drawn by the
// renderer (offscreen or in a window) or kept in memory (no video output), the media record, the
// speed, and a record of every shown picture and every end report.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "library/media_item.h"
#include "play_stats.h"
#include "player/renderer_screen.h"

namespace velk::play {

class PlayHost : public RendererScreen {
 public:
  // view: the renderer to draw with; null keeps the ring in memory and draws nothing.
  PlayHost(std::shared_ptr<EAGLView> view, std::shared_ptr<MediaItem> item, float speed);
  ~PlayHost() override;

  void fillMediaInfo() override {}
  void Opengl_Init_Yuvbuf_VC(AvDecoderLib* avlib) override;
  void Opengl_Release_Yuvbuf_VC(AvDecoderLib* avlib) override;
  void drawToScreen(int slot) override;
  void loadStreamMediaStart() override { loading_ = true; }
  void loadStreamMediaSucceed() override { loading_ = false; }
  void StopPlayAndSwitchView() override { ++end_reports_; }
  std::shared_ptr<MediaItem> mediaItem() override { return item_; }
  int getIs264() override { return is264_.load(); }
  // 1 when the chosen video stream is H.264 in planar 4:2:0 (decided after the probe).
  void setIs264(int is264) { is264_ = is264; }
  float playSpeed() override { return speed_; }
  bool loadingViewHidden() override { return !loading_; }

  int endReports() const { return end_reports_.load(); }
  bool loading() const { return loading_.load(); }
  std::vector<Draw> draws() const;
  size_t drawCount() const;

 private:
  std::shared_ptr<MediaItem> item_;
  const float speed_;
  std::atomic<bool> loading_{false};
  std::atomic<int> is264_{0};
  std::atomic<int> end_reports_{0};
  void freeRing();

  TAVDecoderShared* shared_ = nullptr;  // set with the ring
  YUV_frame_info* ring_ = nullptr;        // the ring without a renderer (main thread)
  int ring_slots_ = 0;
  mutable std::mutex mutex_;  // guards draws_
  std::vector<Draw> draws_;
};

}  // namespace velk::play
