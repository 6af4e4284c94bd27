// The velk-play host.
#include "play_host.h"

#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "engine/yuv_frame_ring.h"
#include "platform/core/clock.h"

namespace velk::play {

PlayHost::PlayHost(std::shared_ptr<EAGLView> view, std::shared_ptr<MediaItem> item, float speed)
    : item_(std::move(item)), speed_(speed) {
  // A null view makes the buffer init, release and draw calls below keep their ring in memory
  // instead of rendering.
  eview = std::move(view);
}

PlayHost::~PlayHost() { freeRing(); }

void PlayHost::freeRing() {
  freeYuvRing(ring_, ring_slots_);
  ring_ = nullptr;
  ring_slots_ = 0;
}

void PlayHost::Opengl_Init_Yuvbuf_VC(AvDecoderLib* avlib) {
  // The record is kept with or without a renderer, so drawToScreen can read picture times from its
  // ring either way.
  shared_ = avlib->get_shareinfo();
  if (eview) {
    RendererScreen::Opengl_Init_Yuvbuf_VC(avlib);
    return;
  }
  // Any ring left from an earlier init is freed first; the new one is sized from the record's slot
  // count and dimensions, then published in the record.
  freeRing();
  ring_slots_ = shared_->yuvnum;
  ring_ = allocateYuvRing(ring_slots_, shared_->widthmod8, shared_->heightmod2);
  shared_->sharedyuv = ring_;
}

void PlayHost::Opengl_Release_Yuvbuf_VC(AvDecoderLib* avlib) {
  if (eview) {
    RendererScreen::Opengl_Release_Yuvbuf_VC(avlib);
    return;
  }
  // The record's pointer is cleared before the ring is freed, so later loads in drawToScreen see
  // null instead of the freed ring.
  avlib->get_shareinfo()->sharedyuv = nullptr;
  freeRing();
}

void PlayHost::drawToScreen(int slot) {
  Draw d;
  // Taken before rendering; without a record or ring the draw keeps pts 0 and counts as new.
  d.at_us = monotonic_us();
  if (shared_) {
    if (YUV_frame_info* ring = shared_->sharedyuv.load()) {
      d.pts_ms = ring[slot].pts_ms;
      d.repeated = ring[slot].repeated;
    }
  }
  if (eview) RendererScreen::drawToScreen(slot);
  // Only the append is locked, not the rendering.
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
