// Pictures for the renderer tests and a host that stands where the player screen will.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/av_decoder_shared.h"
#include "player/renderer_screen.h"

namespace velk::test::renderer {

void setRingShape(TAVDecoderShared& record, int slots, int width, int height);

// A picture whose luma changes sharply along both axes (a flip or a swap shows) and whose chroma
// ramps gently (linear filtering of the half-size planes stays within a step of the kernel's
// nearest-sample chroma), U and V in different directions.
void paint(const YUV_frame_info& slot, int width, int height);

// The still-image kernel's RGB of a slot, 4 bytes a pixel.
std::vector<uint8_t> kernelRgb(const YUV_frame_info& slot, int width, int height);

// A tool's host: the renderer serves the ring and the draws, the rest does nothing.
class ToolHost : public RendererScreen {
 public:
  explicit ToolHost(std::shared_ptr<EAGLView> view) { eview = std::move(view); }
  void fillMediaInfo() override {}
  void loadStreamMediaStart() override {}
  void loadStreamMediaSucceed() override {}
  void StopPlayAndSwitchView() override {}
  std::shared_ptr<MediaItem> mediaItem() override { return nullptr; }
  int getIs264() override { return 0; }
  float playSpeed() override { return 1.0f; }
  bool loadingViewHidden() override { return true; }
};

}  // namespace velk::test::renderer
