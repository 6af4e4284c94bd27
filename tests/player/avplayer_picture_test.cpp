// The system player's picture in the view tree: I420 frames of any layout become the right RGB
// picture (odd sizes, padded strides, pixel aspect), and the view paints it where its frame and
// gravity say, in the headless painter.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/ui/render.h"
#include "platform/ui/testing/harness.h"
#include "player/avplayer_view.h"

namespace velk {
namespace {

using platform::av::VideoFrame;
using platform::av::VideoGravity;
using platform::ui::Bitmap;
using platform::ui::Color;
using platform::ui::Rect;
using platform::ui::Size;
using platform::ui::testing::UiHarness;

// A solid I420 frame with explicit strides; the stride padding holds 0 (as junk would), so a
// conversion that reads it shows black.
struct SolidFrame {
  SolidFrame(int w, int h, int luma_stride, int chroma_stride, uint8_t y, uint8_t u, uint8_t v) {
    const int ch = (h + 1) / 2, cw = (w + 1) / 2;
    planes[0].assign(static_cast<size_t>(luma_stride) * h, 0);
    planes[1].assign(static_cast<size_t>(chroma_stride) * ch, 0);
    planes[2].assign(static_cast<size_t>(chroma_stride) * ch, 0);
    for (int r = 0; r < h; ++r) std::fill_n(planes[0].begin() + r * luma_stride, w, y);
    for (int r = 0; r < ch; ++r) {
      std::fill_n(planes[1].begin() + r * chroma_stride, cw, u);
      std::fill_n(planes[2].begin() + r * chroma_stride, cw, v);
    }
    frame.width = w;
    frame.height = h;
    frame.strides[0] = luma_stride;
    frame.strides[1] = frame.strides[2] = chroma_stride;
    for (int i = 0; i < 3; ++i) frame.planes[i] = planes[i].data();
  }
  std::vector<uint8_t> planes[3];
  VideoFrame frame;
};

// Limited-range BT.601 red.
SolidFrame redFrame(int w, int h, int luma_stride, int chroma_stride) {
  return SolidFrame(w, h, luma_stride, chroma_stride, 81, 90, 240);
}

bool isRed(const Color& c) { return c.r > 0.8f && c.g < 0.15f && c.b < 0.15f && c.a > 0.99f; }

TEST(PlayerPicture, EveryPixelOfAnyLayoutIsConverted) {
  const struct {
    int w, h, luma_stride, chroma_stride;
  } layouts[] = {
      {64, 32, 64, 32},   // read in place
      {37, 21, 40, 20},   // odd width and height: the last column and row are not the kernel's
      {100, 50, 100, 52}, // GStreamer's rounding: chroma stride not half the luma stride
      {8, 2, 128, 64},    // wide padding
      {1, 1, 4, 4},       // a single pixel
  };
  for (const auto& l : layouts) {
    SolidFrame f = redFrame(l.w, l.h, l.luma_stride, l.chroma_stride);
    PlayerPicture picture;
    picture.drawFrame(f.frame);
    ASSERT_TRUE(picture.image()) << l.w << "x" << l.h;
    const Bitmap& b = picture.image()->bitmap();
    ASSERT_EQ(b.width, l.w);
    ASSERT_EQ(b.height, l.h);
    for (int y = 0; y < l.h; ++y)
      for (int x = 0; x < l.w; ++x) ASSERT_TRUE(isRed(b.colorAt(x, y))) << l.w << "x" << l.h << " at " << x << "," << y;
    EXPECT_EQ(picture.displaySize(), (Size{float(l.w), float(l.h)}));
  }
}

TEST(PlayerPicture, RefusesFramesItCannotRead) {
  SolidFrame f = redFrame(16, 16, 16, 8);
  VideoFrame bad[4] = {f.frame, f.frame, f.frame, f.frame};
  bad[0].width = 0;
  bad[1].planes[2] = nullptr;
  bad[2].strides[0] = 15;  // shorter than a row
  bad[3].height = 100000;
  int changes = 0;
  PlayerPicture picture([&] { ++changes; });
  for (const VideoFrame& frame : bad) picture.drawFrame(frame);
  EXPECT_FALSE(picture.image());
  EXPECT_EQ(changes, 0);
  picture.drawFrame(f.frame);
  EXPECT_TRUE(picture.image());
  EXPECT_EQ(changes, 1);
}

// A 64 x 32 red picture (or 32 x 32 with 2:1 pixels) in a 160 x 160 view at (20, 40): fitted it
// covers y 80..160 of the window, filled the whole view; nothing outside the view.
TEST(AVPlayerViewPicture, PaintedWhereTheFrameAndGravitySay) {
  const struct {
    int frame_w, par_n;
    VideoGravity gravity;
    bool bars;
  } cases[] = {
      {64, 1, VideoGravity::ResizeAspect, true},
      {32, 2, VideoGravity::ResizeAspect, true},
      {64, 1, VideoGravity::ResizeAspectFill, false},
      {64, 1, VideoGravity::Resize, false},
  };
  for (const auto& c : cases) {
    UiHarness h;
    auto view = std::make_shared<AVPlayerView>(Rect{{20, 40}, {160, 160}});
    h.window().addSubview(view);
    view->playerLayer().setVideoGravity(c.gravity);
    SolidFrame f = redFrame(c.frame_w, 32, c.frame_w, c.frame_w / 2);
    f.frame.par_n = c.par_n;
    ASSERT_EQ(view->playerLayer().frameSink(), &view->picture());
    view->playerLayer().frameSink()->drawFrame(f.frame);

    auto shot = platform::ui::renderWindow(h.window());
    const std::string what = "frame width " + std::to_string(c.frame_w) + " gravity " + std::to_string(int(c.gravity));
    EXPECT_TRUE(isRed(shot->colorAt(100, 120))) << what;  // the centre
    EXPECT_TRUE(isRed(shot->colorAt(21, 81))) << what;    // the fitted picture's corners
    EXPECT_TRUE(isRed(shot->colorAt(178, 158))) << what;
    EXPECT_EQ(isRed(shot->colorAt(100, 45)), !c.bars) << what;   // above a fitted picture
    EXPECT_EQ(isRed(shot->colorAt(100, 195)), !c.bars) << what;  // below it
    EXPECT_FALSE(isRed(shot->colorAt(10, 120))) << what;         // left of the view
    EXPECT_FALSE(isRed(shot->colorAt(100, 205))) << what;        // below the view
    view->removeFromSuperview();
  }
}

}  // namespace
}  // namespace velk
