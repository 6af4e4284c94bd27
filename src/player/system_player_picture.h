// Shows the system player's pictures through the player screen's renderer: each I420 picture
// is copied into a one-slot frame ring of the renderer and drawn, so the window composites it
// like the engine's pictures. The ring follows the picture size and is freed with the object.
// While the engine holds the renderer's ring, nothing is drawn.
//
// Main thread only (the system player hands its pictures over on the main loop).
#pragma once

#include <memory>

#include "engine/av_decoder_shared.h"
#include "platform/av/frame_sink.h"

namespace velk {

class EAGLView;

class SystemPlayerPicture : public platform::av::FrameSink {
 public:
  explicit SystemPlayerPicture(std::shared_ptr<EAGLView> view);
  ~SystemPlayerPicture() override;
  SystemPlayerPicture(const SystemPlayerPicture&) = delete;
  SystemPlayerPicture& operator=(const SystemPlayerPicture&) = delete;

  void drawFrame(const platform::av::VideoFrame& frame) override;
  int drawnFrames() const { return drawn_; }

 private:
  std::shared_ptr<EAGLView> view_;
  TAVDecoderShared ring_record_;  // the ring's shape and pointer, as the renderer expects them
  int drawn_ = 0;
};

}  // namespace velk
