// The system player's picture follows its view to the external screen and back: the app
// delegate's activateTVOut moves the view into the external screen's window, where the painted
// tree shows the picture in the view's new frame; activateDeviceScreen brings it back to the
// device's window. Headless (the external window is drawn in software in the app too).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/shell/app_delegate.h"
#include "platform/share/share_kit.h"
#include "platform/ui/application.h"
#include "platform/ui/render.h"
#include "platform/ui/screen.h"
#include "platform/ui/testing/harness.h"
#include "player/avplayer_view.h"
#include "support/paths.h"

namespace velk {
namespace {

using platform::ui::Application;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::Screen;
using platform::ui::ScreenMode;
using platform::ui::Size;

bool isRed(const Color& c) { return c.r > 0.8f && c.g < 0.15f && c.b < 0.15f && c.a > 0.99f; }

TEST(AVPlayerViewExternalScreen, ThePictureGoesToTheExternalWindowAndComesBack) {
  test::ScopedDeviceRoot root;
  platform::ui::testing::UiHarness h;
  platform::share::ShareSDK::reset();
  auto tv = std::make_shared<Screen>(Size{1280, 720});
  tv->setAvailableModes({ScreenMode{Size{1280, 720}}});
  Screen::setScreens({Screen::screens()[0], tv});
  std::unique_ptr<AppDelegate> d = makeAppDelegate();
  Application::shared().setDelegate(d.get());
  ASSERT_TRUE(Application::shared().launch());

  auto view = std::make_shared<AVPlayerView>(d->window().bounds());
  d->window().addSubview(view);
  // A red 64 x 32 picture, as the player hands it over.
  std::vector<uint8_t> y(64 * 32, 81), u(32 * 16, 90), v(32 * 16, 240);
  platform::av::VideoFrame frame;
  frame.width = 64;
  frame.height = 32;
  frame.planes[0] = y.data(), frame.planes[1] = u.data(), frame.planes[2] = v.data();
  frame.strides[0] = 64, frame.strides[1] = frame.strides[2] = 32;
  view->playerLayer().frameSink()->drawFrame(frame);

  // A phone hands over a 1024 x 768 view, centred on the 1280 x 720 mode.
  ASSERT_TRUE(d->activateTVOut(*view, true));
  EXPECT_EQ(view->frame(), Rect(128, -24, 1024, 768));
  auto shot = platform::ui::renderWindow(d->externalWindow());
  ASSERT_EQ(shot->width, 1280);
  // 2:1 fitted into the view: 1024 x 512 from (128, 104).
  EXPECT_TRUE(isRed(shot->colorAt(640, 360)));
  EXPECT_TRUE(isRed(shot->colorAt(130, 106)));
  EXPECT_TRUE(isRed(shot->colorAt(1150, 614)));
  EXPECT_FALSE(isRed(shot->colorAt(640, 90)));
  EXPECT_FALSE(isRed(shot->colorAt(100, 360)));

  d->activateDeviceScreen(*view);
  EXPECT_TRUE(d->externalWindow().isHidden());
  ASSERT_EQ(view->window(), &d->window());
  EXPECT_FALSE(isRed(platform::ui::renderWindow(d->externalWindow())->colorAt(640, 360)));
  // Back on the device, under the screens (the player screen shows it there); with them out of
  // the way the picture is seen in the device's window, fitted to its bounds.
  d->navigationController().view().setHidden(true);
  shot = platform::ui::renderWindow(d->window());
  EXPECT_TRUE(isRed(shot->colorAt(160, 240)));
  EXPECT_FALSE(isRed(shot->colorAt(160, 150)));  // 320 x 160 from y 160: a bar above

  Application::shared().terminate();
  Application::shared().setDelegate(nullptr);
  platform::share::ShareSDK::reset();
}

}  // namespace
}  // namespace velk
