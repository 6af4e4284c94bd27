// The velk-play host.
#include "play_host.h"

#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "platform/core/clock.h"

namespace velk::play {

PlayHost::PlayHost(std::shared_ptr<EAGLView> view, std::shared_ptr<MediaItem> item, float speed)
    : item_(std::move(item)), speed_(speed) {
  eview = std::move(view);
}

void PlayHost::Opengl_Init_Yuvbuf_VC(AvDecoderLib* avlib) {
  shared_ = avlib->get_shareinfo();
  if (eview) {
    RendererScreen::Opengl_Init_Yuvbuf_VC(avlib);
    return;
  }
  const int n = shared_->yuvnum;
  const size_t luma = size_t(shared_->widthmod8) * size_t(shared_->heightmod2);
  const size_t slot_bytes = luma + luma / 2;
  memory_.assign(slot_bytes * size_t(n), 128);
  ring_.assign(size_t(n), YUV_frame_info{});
  for (int i = 0; i < n; ++i) {
    uint8_t* base = memory_.data() + slot_bytes * size_t(i);
    ring_[size_t(i)] = YUV_frame_info{base, base + luma, base + luma + luma / 4, 0};
  }
  shared_->sharedyuv = n > 0 ? ring_.data() : nullptr;
}

void PlayHost::Opengl_Release_Yuvbuf_VC(AvDecoderLib* avlib) {
  if (eview) {
    RendererScreen::Opengl_Release_Yuvbuf_VC(avlib);
    return;
  }
  avlib->get_shareinfo()->sharedyuv = nullptr;
  ring_.clear();
  memory_.clear();
}

void PlayHost::drawToScreen(int slot) {
  Draw d;
  d.at_us = monotonic_us();
  if (shared_) {
    if (YUV_frame_info* ring = shared_->sharedyuv.load()) d.pts_ms = ring[slot].pts_ms;
  }
  if (eview) RendererScreen::drawToScreen(slot);
  std::lock_guard<std::mutex> lk(mutex_);
  draws_.push_back(d);
}

std::vector<Draw> PlayHost::draws() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return draws_;
}

size_t PlayHost::drawCount() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return draws_.size();
}

}  // namespace velk::play
