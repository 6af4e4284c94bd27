// Forwards every call to the registered hardware decoder and counts the pictures it hands to the
// ring, so that velk-play reports decoded frames on the hardware path too (the software path's
// count comes from the ring's decode index, which that path does not advance).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/hw_video_decoder.h"

namespace velk::play {

class CountingHwDecoder : public HwVideoDecoder {
 public:
  explicit CountingHwDecoder(HwVideoDecoder* inner) : inner_(inner) {}

  int DarwinHasVideoToolboxDecoder() override { return inner_->DarwinHasVideoToolboxDecoder(); }
  int videotoolbox_init(TAVDecoderShared* shared) override { return inner_->videotoolbox_init(shared); }
  int videotoolbox_Decode(TAVDecoderShared* shared, VelkPacket* pkt) override {
    return inner_->videotoolbox_Decode(shared, pkt);
  }
  int videotoolbox_Get_buf_space() override { return inner_->videotoolbox_Get_buf_space(); }
  int64_t videotoolbox_GetPts() override { return inner_->videotoolbox_GetPts(); }
  int videotoolbox_GetPicture(TAVDecoderShared* shared, int64_t* pts_ms) override {
    const int got = inner_->videotoolbox_GetPicture(shared, pts_ms);
    if (got == 1) pictures_.fetch_add(1, std::memory_order_relaxed);
    return got;
  }
  int videotoolbox_Drain() override { return inner_->videotoolbox_Drain(); }
  void videotoolbox_Reset() override { inner_->videotoolbox_Reset(); }
  void videotoolbox_end() override { inner_->videotoolbox_end(); }

  int64_t pictures() const { return pictures_.load(std::memory_order_relaxed); }

 private:
  HwVideoDecoder* inner_;  // the registered decoder, process-wide
  std::atomic<int64_t> pictures_{0};
};

}  // namespace velk::play
