// The renderer in a real SDL2 window on a private Xvfb display: a slot drawn on another thread
// (as the engine's display thread draws) shows in the window. Skipped where Xvfb is missing.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/av_decoder_lib.h"
#include "platform/ui/application.h"
#include "platform/ui/sdl_window.h"
#include "player/video_surface.h"
#include "renderer_test_support.h"
#include "support/xvfb.h"

namespace velk {
namespace {

using namespace test::renderer;

// Allocations made while it lives are not reported as leaks (sanitizer builds only).
struct IgnoreLeaks {
#if defined(__SANITIZE_ADDRESS__)
  IgnoreLeaks() { __lsan_disable(); }
  ~IgnoreLeaks() { __lsan_enable(); }
#endif
};

TEST(RendererWindowTest, SlotDrawnOnTheDisplayThreadShowsInTheWindow) {
  test::Xvfb server("640x480x24");
  if (!server.useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  constexpr int kW = 320, kH = 240;
  platform::ui::Application::shared().setStatusBarHidden(true);  // nothing over the video

  AvDecoderLib decoder;
  TAVDecoderShared& record = *decoder.get_shareinfo();
  {
    auto surface = VideoSurface::open(VideoSurface::Backend::Window, kW, kH);
    ASSERT_NE(surface, nullptr) << "no window with a renderer context on " << server.display();
    ToolHost host(surface->sharedView());
    setRingShape(record, 4, kW, kH);
    host.Opengl_Init_Yuvbuf_VC(&decoder);
    YUV_frame_info* ring = record.sharedyuv.load();
    ASSERT_NE(ring, nullptr);
    // Smooth ramps: the window's compositor may resample the picture by a fraction of a pixel.
    const YUV_frame_info& slot = ring[1];
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) slot.y[y * kW + x] = uint8_t(16 + (x + 2 * y) / 4);
    }
    for (int i = 0; i < kW * kH / 4; ++i) {
      slot.u[i] = uint8_t(90 + i % (kW / 2) / 4);
      slot.v[i] = uint8_t(170 - i / (kW / 2) / 3);
    }

    std::thread display([&] {
      // SDL keeps a small per-thread record of the current context that it never frees.
      [[maybe_unused]] IgnoreLeaks sdl_thread_state;
      host.drawToScreen(1);
    });
    display.join();
    ASSERT_TRUE(surface->frame());
    auto shot = surface->windowHost()->capture();
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->width, kW);
    ASSERT_EQ(shot->height, kH);
    const auto want = kernelRgb(ring[1], kW, kH);
    int worst = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = shot->pixel(x, y);
        const uint8_t* w = want.data() + (size_t(y) * kW + x) * 4;
        const int got[3] = {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
        for (int c = 0; c < 3; ++c) {
          worst = std::max(worst, std::abs(got[c] - int(w[c])));
        }
      }
    }
    EXPECT_LE(worst, 2);
    host.Opengl_Release_Yuvbuf_VC(&decoder);
  }
  EXPECT_EQ(record.sharedyuv.load(), nullptr);
}

}  // namespace
}  // namespace velk
