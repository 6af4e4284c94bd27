// The system player's pictures drawn through the renderer: the ring follows the picture size, odd
// sizes are cropped to the ring's blocks, and a ring the engine holds is never touched.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "player/eagl_view.h"
#include "player/system_player_picture.h"

namespace velk {
namespace {

// An I420 picture of one grey level, with padded rows.
struct Picture {
  Picture(int w, int h, uint8_t level) : width(w), height(h) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    y.assign(size_t(w + 16) * h, level);
    u.assign(size_t(cw + 16) * ch, 128);
    v.assign(size_t(cw + 16) * ch, 128);
    frame.width = w;
    frame.height = h;
    frame.planes[0] = y.data();
    frame.planes[1] = u.data();
    frame.planes[2] = v.data();
    frame.strides[0] = w + 16;
    frame.strides[1] = frame.strides[2] = cw + 16;
  }
  int width, height;
  std::vector<uint8_t> y, u, v;
  platform::av::VideoFrame frame;
};

TEST(SystemPlayerPicture, DrawsThroughTheRendererAndLeavesTheEnginesRingAlone) {
  setLogEnabled(false);
  auto view = std::make_shared<EAGLView>(platform::ui::Rect(0, 0, 160, 120));
  view->Opengl_Init_Context();
  {
    SystemPlayerPicture picture(view);
    Picture first(322, 241, 200);  // cropped to 320 x 240
    picture.drawFrame(first.frame);
    EXPECT_EQ(picture.drawnFrames(), 1);
    ASSERT_NE(view->glsharedyuv(), nullptr);
    EXPECT_EQ(view->backingWidth(), 320);
    EXPECT_EQ(view->backingHeight(), 240);
    EXPECT_EQ(view->glsharedyuv()[0].y[320 * 239 + 319], 200);
    // A new size: a new ring.
    Picture second(176, 144, 50);
    picture.drawFrame(second.frame);
    EXPECT_EQ(view->backingWidth(), 176);
    EXPECT_EQ(view->glsharedyuv()[0].y[0], 50);
    // Too small for a ring block, or without planes: nothing.
    Picture tiny(6, 6, 10);
    picture.drawFrame(tiny.frame);
    EXPECT_EQ(picture.drawnFrames(), 2);

    // The engine takes the renderer (its set-up frees the ring it finds): no more drawing, and
    // the engine's ring stays.
    TAVDecoderShared engine;
    engine.yuvnum = 4;
    engine.widthmod8 = 320;
    engine.heightmod2 = 240;
    view->Opengl_Init_Yuvbuf(&engine);
    YUV_frame_info* engineRing = view->glsharedyuv();
    ASSERT_NE(engineRing, nullptr);
    picture.drawFrame(second.frame);
    EXPECT_EQ(picture.drawnFrames(), 2);
    EXPECT_EQ(view->glsharedyuv(), engineRing);
    view->Opengl_Release_Yuvbuf(&engine);
    // The engine has let go: drawing goes on.
    picture.drawFrame(second.frame);
    EXPECT_EQ(picture.drawnFrames(), 3);
  }
  // Its ring goes with it.
  EXPECT_EQ(view->glsharedyuv(), nullptr);
  view->Opengl_Release_Context();
}

}  // namespace
}  // namespace velk
