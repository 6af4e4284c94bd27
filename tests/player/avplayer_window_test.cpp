// The system player's picture in a real SDL window on a private Xvfb display: the window's
// compositor shows the view's picture where its frame and gravity put it. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/sdl_window.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"
#include "player/avplayer_view.h"
#include "support/xvfb.h"

namespace velk {
namespace {

using platform::ui::Color;
using platform::ui::Rect;

bool isRed(const Color& c) { return c.r > 0.8f && c.g < 0.15f && c.b < 0.15f; }

TEST(AVPlayerViewWindow, ThePictureShowsInTheWindowFittedOrFilled) {
  test::Xvfb server("640x480x24");
  if (!server.useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  platform::ui::testing::UiHarness h;
  h.app().setStatusBarHidden(true);
  auto vc = std::make_shared<platform::ui::ViewController>();
  h.show(vc);
  vc->view().setBackgroundColor(Color(0, 0, 0));
  auto view = std::make_shared<AVPlayerView>(Rect(0, 40, 320, 320));
  vc->view().addSubview(view);
  // A red 64 x 32 picture: fitted, 320 x 160 from y 120; filled, the whole view.
  std::vector<uint8_t> y(64 * 32, 81), u(32 * 16, 90), v(32 * 16, 240);
  platform::av::VideoFrame frame;
  frame.width = 64;
  frame.height = 32;
  frame.planes[0] = y.data(), frame.planes[1] = u.data(), frame.planes[2] = v.data();
  frame.strides[0] = 64, frame.strides[1] = frame.strides[2] = 32;
  view->playerLayer().frameSink()->drawFrame(frame);

  auto host = platform::ui::SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  for (int mode : {AVPlayerView::kFillModeFit, AVPlayerView::kFillModeFill}) {
    view->setFillMode(mode);
    ASSERT_TRUE(host->frame());
    auto shot = host->capture();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(isRed(shot->colorAt(160, 200))) << "mode " << mode;
    EXPECT_EQ(isRed(shot->colorAt(160, 60)), mode == AVPlayerView::kFillModeFill) << "mode " << mode;
    EXPECT_FALSE(isRed(shot->colorAt(160, 20))) << "mode " << mode;   // above the view
    EXPECT_FALSE(isRed(shot->colorAt(160, 400))) << "mode " << mode;  // below it
  }
}

}  // namespace
}  // namespace velk
