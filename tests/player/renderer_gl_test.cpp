// The renderer on the offscreen GL surface: what it draws, read back.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/app_hub.h"
#include "app/data_helper.h"
#include "avdecoder/pcm/pcm.h"
#include "engine/av_decoder_lib.h"
#include "platform/core/log.h"
#include "platform/gl/context.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_lock.h"
#include "platform/ui/resources.h"
#include "player/eagl_view.h"
#include "player/renderer_screen.h"
#include "player/video_surface.h"
#include "renderer_test_support.h"
#include "support/paths.h"

namespace velk {
namespace {

using namespace test::renderer;
using platform::gl::CurrentContext;
using platform::gl::Image;
using platform::ui::Rect;

// The context is made here, so every GL test starts with one. The death tests rely on shader and
// context faults surfacing in this call.
std::shared_ptr<EAGLView> makeView(float width, float height) {
  auto view = std::make_shared<EAGLView>(Rect(0, 0, width, height));
  view->Opengl_Init_Context();
  return view;
}

// A failed read is reported as a test failure, and the image is returned as constructed, so later
// size checks fail too.
Image readBack(EAGLView& view) {
  Image image;
  EXPECT_TRUE(view.context()->readPixels(&image));
  return image;
}

// Largest difference of R, G or B between a read-back region and the kernel's pixels.
int maxDifference(const Image& image, int x0, int y0, const std::vector<uint8_t>& rgb, int width, int height) {
  int worst = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // pixel takes absolute coordinates. x0 and y0 place the compared region inside a larger
      // read-back, such as the picture band that starts at row 16.
      const uint8_t* got = image.pixel(x0 + x, y0 + y);
      // The kernel's buffer is four bytes per pixel, row after row with width as the stride. Only
      // the first three channels are compared, so alpha never counts.
      const uint8_t* want = rgb.data() + (size_t(y) * width + x) * 4;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
    }
  }
  return worst;
}

GLenum glErrorOf(EAGLView& view) {
  // glGetError needs the view's context to be current. If it can't be made current, the result is
  // GL_INVALID_OPERATION, so a test expecting GL_NO_ERROR still fails.
  CurrentContext current(view.context());
  return current ? glGetError() : GL_INVALID_OPERATION;
}

std::array<GLint, 4> viewportOf(EAGLView& view) {
  // Reads the viewport that the last draw set, through the view's own context.
  CurrentContext current(view.context());
  std::array<GLint, 4> v{};
  glGetIntegerv(GL_VIEWPORT, v.data());
  return v;
}

// The app hub the renderer asks for the engine (refreshScreen, the still image).
class HubWithDecoder : public AppHub {
 public:
  // Registers in both slots, so the renderer finds this decoder whichever slot it asks for. The
  // destructor clears both, so no later test sees this hub after it is gone.
  HubWithDecoder() {
    AppHub::setInstance(Slot::Phone, this);
    AppHub::setInstance(Slot::Pad, this);
  }
  ~HubWithDecoder() override {
    AppHub::setInstance(Slot::Phone, nullptr);
    AppHub::setInstance(Slot::Pad, nullptr);
  }
  MediaFactory* mediaFactory() override { return nullptr; }
  AvDecoderLib* avDecoder() override { return &decoder; }
  AvDecoderLib decoder;
};

class RendererGlTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64;
  static constexpr int kH = 48;
  // The decoder's own shared record. Rings set up through it are the ones that refreshScreen and
  // the still image read through the hub.
  TAVDecoderShared& record() { return *hub.decoder.get_shareinfo(); }
  HubWithDecoder hub;
};

TEST_F(RendererGlTest, DrawnSlotAndStillImageEqualTheKernel) {
  auto view = makeView(kW, kH);
  setRingShape(record(), 4, kW, kH);
  record().iVideoProperties.iHasVideo = 1;
  view->Opengl_Init_Yuvbuf(&record());
  YUV_frame_info* ring = record().sharedyuv.load();
  ASSERT_NE(ring, nullptr);
  paint(ring[1], kW, kH);
  const auto want = kernelRgb(ring[1], kW, kH);

  // The picture and the view are both 64 x 48, so slot 1 covers the whole surface.
  view->Opengl_Draw_Buffer(1);
  const Image image = readBack(*view);
  ASSERT_EQ(image.width, kW);
  ASSERT_EQ(image.height, kH);
  EXPECT_LE(maxDifference(image, 0, 0, want, kW, kH), 2);
  // Alpha 255 means the drawn picture is opaque.
  EXPECT_EQ(image.pixel(0, 0)[3], 255);
  EXPECT_EQ(view->curBufferType(), 1);

  // The still is of the slot of the next picture to show: picture 5 of a 4-slot ring is slot 1.
  record().render_videobuf_index = 5;
  // render_videobuf_index 5 taken modulo the 4 slots picks slot 1, the slot just painted, so the
  // still must match the same kernel pixels.
  auto still = view->createSourceImageFromRawData();
  ASSERT_TRUE(still);
  ASSERT_EQ(still->bitmap().width, kW);
  ASSERT_EQ(still->bitmap().height, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const auto c = still->bitmap().colorAt(x, y);
      const uint8_t* w = want.data() + (size_t(y) * kW + x) * 4;
      // The still's colours are floats. Rounding them back with c * 255 + 0.5 must give the
      // kernel's bytes exactly, which is stricter than the tolerance of 2 allowed for the GL draw.
      ASSERT_EQ(int(c.r * 255 + 0.5f), w[0]) << x << "," << y;
      ASSERT_EQ(int(c.g * 255 + 0.5f), w[1]) << x << "," << y;
      ASSERT_EQ(int(c.b * 255 + 0.5f), w[2]) << x << "," << y;
    }
  }
  view->Opengl_Release_Yuvbuf(&record());
  // The whole sequence of draw, still and release must leave no GL error behind.
  EXPECT_EQ(glErrorOf(*view), GLenum(GL_NO_ERROR));
}

TEST_F(RendererGlTest, StillImageIsNullWithoutVideoOrRing) {
  // This view never gets Opengl_Init_Context, yet the still is produced once a ring exists and
  // iHasVideo is set.
  auto view = std::make_shared<EAGLView>(Rect(0, 0, kW, kH));
  setRingShape(record(), 4, kW, kH);
  record().iVideoProperties.iHasVideo = 1;
  EXPECT_EQ(view->createSourceImageFromRawData(), nullptr);  // no ring
  view->Opengl_Init_Yuvbuf(&record());
  record().iVideoProperties.iHasVideo = 0;
  EXPECT_EQ(view->createSourceImageFromRawData(), nullptr);  // no video
  record().iVideoProperties.iHasVideo = 1;
  EXPECT_NE(view->createSourceImageFromRawData(), nullptr);
  view->Opengl_Release_Yuvbuf(&record());
}

TEST_F(RendererGlTest, NewRingDrawsFlatGrey) {
  auto view = makeView(kW, kH);
  setRingShape(record(), 4, kW, kH);
  view->Opengl_Init_Yuvbuf(&record());
  YUV_frame_info* ring = record().sharedyuv.load();
  ASSERT_NE(ring, nullptr);
  // Every slot of a new ring holds mid grey, so undrawn slot 3 gives a flat colour.
  const auto grey = kernelRgb(ring[3], kW, kH);
  view->Opengl_Draw_Buffer(3);
  const Image image = readBack(*view);
  EXPECT_LE(maxDifference(image, 0, 0, grey, kW, kH), 2);
  // Every pixel must equal the first one byte for byte, alpha included, so the picture has no
  // gradient at all.
  const uint8_t* first = image.pixel(0, 0);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      ASSERT_EQ(0, std::memcmp(image.pixel(x, y), first, 4)) << x << "," << y;
    }
  }
  view->Opengl_Release_Yuvbuf(&record());
}

TEST_F(RendererGlTest, BrightnessScalesThePicture) {
  auto view = makeView(kW, kH);
  setRingShape(record(), 1, kW, kH);
  view->Opengl_Init_Yuvbuf(&record());
  paint(record().sharedyuv.load()[0], kW, kH);
  view->Opengl_Draw_Buffer(0);
  const Image full = readBack(*view);

  view->setBrightness(0.5f);
  view->Opengl_Draw_Buffer(0);
  const Image half = readBack(*view);
  int worst = 0;
  for (size_t i = 0; i < full.rgba.size(); ++i) {
    // Skips the alpha byte of each pixel.
    if (i % 4 == 3) continue;
    // Each colour byte at half brightness, doubled, must be within 2 of full brightness. For
    // example, 200 at full allows 99 to 101 at half.
    worst = std::max(worst, std::abs(2 * int(half.rgba[i]) - int(full.rgba[i])));
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(full.pixel(10, 10)[0] + full.pixel(10, 10)[1], 100);  // a picture, not black

  // A new ring starts at full brightness again.
  view->Opengl_Release_Yuvbuf(&record());
  view->Opengl_Init_Yuvbuf(&record());
  EXPECT_FLOAT_EQ(view->brightness(), 1.0f);
  view->Opengl_Release_Yuvbuf(&record());
}

TEST_F(RendererGlTest, LetterboxBandsKeepTheClearColour) {
  auto view = makeView(kW, kH);
  // First a picture over the whole surface, so the bands must be cleared, not left over.
  setRingShape(record(), 1, kW, kH);
  view->Opengl_Init_Yuvbuf(&record());
  paint(record().sharedyuv.load()[0], kW, kH);
  // This full-size draw leaves picture pixels where the bands will be, so the later checks prove
  // the bands are cleared.
  view->Opengl_Draw_Buffer(0);
  view->Opengl_Release_Yuvbuf(&record());

  // A 64x16 picture fitted into 64x48: rows 16..31 hold it, 16 rows of band above and below.
  setRingShape(record(), 1, kW, 16);
  view->Opengl_Init_Yuvbuf(&record());
  YUV_frame_info& slot = record().sharedyuv.load()[0];
  paint(slot, kW, 16);
  view->Opengl_Draw_Buffer(0);
  // Fitting scales the 64 x 16 picture by 1, bound by the width. That leaves 48 - 16 = 32 rows, 16
  // above and 16 below, so the viewport starts at y 16.
  EXPECT_EQ(viewportOf(*view), (std::array<GLint, 4>{0, 16, kW, 16}));
  const Image image = readBack(*view);
  for (int y = 0; y < kH; ++y) {
    if (y >= 16 && y < 32) continue;
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = image.pixel(x, y);
      // Band pixels must be all zero, alpha included, so the bands show the clear colour and no
      // picture.
      ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "band pixel " << x << "," << y;
    }
  }
  EXPECT_LE(maxDifference(image, 0, 16, kernelRgb(slot, kW, 16), kW, 16), 2);

  // Filling instead: the picture overflows sideways over the whole height, no band left.
  view->setIsFull(1);
  view->Opengl_Draw_Buffer(0);
  // Filling scales by the height instead: 48 / 16 = 3. The picture becomes 64 x 3 = 192 wide,
  // centred at (64 - 192) / 2 = -64.
  EXPECT_EQ(viewportOf(*view), (std::array<GLint, 4>{-64, 0, 192, 48}));
  // An opaque corner means no band is left on the side.
  EXPECT_EQ(readBack(*view).pixel(0, 0)[3], 255);
  view->Opengl_Release_Yuvbuf(&record());
}

TEST_F(RendererGlTest, LockscreenSettingTurnsAPortraitFrameForTheViewport) {
  // The setting is global, so it is switched back off before the test ends.
  DataHelper::setUseScreenLock(true);
  auto view = makeView(32, 48);
  setRingShape(record(), 1, 64, 48);
  view->Opengl_Init_Yuvbuf(&record());
  view->Opengl_Draw_Buffer(0);
  // Taken as a 48x32 frame: fit the height, 42 wide, centred.
  EXPECT_EQ(viewportOf(*view), (std::array<GLint, 4>{3, 0, 42, 32}));
  DataHelper::setUseScreenLock(false);
  view->Opengl_Draw_Buffer(0);
  // Without the setting, the 64 x 48 frame fits the 32-wide view at half scale, giving 32 x 24,
  // centred with (48 - 24) / 2 = 12 rows below it.
  EXPECT_EQ(viewportOf(*view), (std::array<GLint, 4>{0, 12, 32, 24}));
  view->Opengl_Release_Yuvbuf(&record());
}

TEST_F(RendererGlTest, NothingTouchesGlWhileRefreshIsOffButReleaseStillFrees) {
  auto view = makeView(kW, kH);
  setRingShape(record(), 4, kW, kH);
  view->Opengl_Init_Yuvbuf(&record());
  view->Opengl_Draw_Buffer(0);
  const Image before = readBack(*view);
  const int presents = view->context()->presentCount();

  // With refresh off, neither the draw nor the clear nor the release may present or change pixels.
  // The release must still free the ring.
  view->setShouldRefresh(false);
  paint(record().sharedyuv.load()[2], kW, kH);
  view->Opengl_Draw_Buffer(2);
  view->Opengl_Clear_Screen();
  view->Opengl_Release_Yuvbuf(&record());
  EXPECT_EQ(view->context()->presentCount(), presents);
  EXPECT_EQ(readBack(*view).rgba, before.rgba);
  // This is 0, from the earlier real draw, and not the 2 that the skipped draw asked for.
  EXPECT_EQ(view->curBufferType(), 0);
  EXPECT_EQ(record().sharedyuv.load(), nullptr);
  EXPECT_EQ(view->glsharedyuv(), nullptr);

  // Back on: the release clears the surface.
  view->setShouldRefresh(true);
  view->Opengl_Init_Yuvbuf(&record());
  view->Opengl_Draw_Buffer(1);
  view->Opengl_Release_Yuvbuf(&record());
  // Alpha 0 after the release shows that the surface was cleared to the transparent clear colour.
  EXPECT_EQ(readBack(*view).pixel(5, 5)[3], 0);
}

TEST_F(RendererGlTest, RefreshScreenRedrawsTheLastSlotOnlyWhilePaused) {
  auto view = makeView(kW, kH);
  setRingShape(record(), 4, kW, 16);
  view->Opengl_Init_Yuvbuf(&record());
  paint(record().sharedyuv.load()[2], kW, 16);
  view->Opengl_Draw_Buffer(2);
  const int presents = view->context()->presentCount();

  view->setIsFull(1);
  record().iPlaying = 1;
  // At iPlaying 1, refreshScreen presents nothing. It also keeps the fit viewport of the last
  // draw, even though fill was switched on.
  view->refreshScreen();
  EXPECT_EQ(view->context()->presentCount(), presents);
  EXPECT_EQ(viewportOf(*view), (std::array<GLint, 4>{0, 16, kW, 16}));

  record().iPlaying = 2;
  // At iPlaying 2 it redraws slot 2 using the fill setting: the 16-row picture is scaled 3 times
  // to 192 x 48 and centred at -64.
  view->refreshScreen();
  EXPECT_EQ(view->context()->presentCount(), presents + 1);
  EXPECT_EQ(viewportOf(*view), (std::array<GLint, 4>{-64, 0, 192, 48}));
  EXPECT_EQ(view->curBufferType(), 2);
  view->Opengl_Release_Yuvbuf(&record());
}

// While paused the engine goes on decoding into its ring, over the slot on screen too: a redraw
// (a turn, a zoom) shows the picture that was shown, not what its slot holds now.
TEST_F(RendererGlTest, RefreshScreenRedrawsThePictureShownNotItsSlotRefilled) {
  auto view = makeView(kW, kH);
  setRingShape(record(), 4, kW, kH);
  view->Opengl_Init_Yuvbuf(&record());
  YUV_frame_info* ring = record().sharedyuv.load();
  ASSERT_NE(ring, nullptr);
  paint(ring[3], kW, kH);
  const auto shown = kernelRgb(ring[3], kW, kH);
  view->Opengl_Draw_Buffer(3);
  // The slot's luma is overwritten after the draw, as a later decode would do. The redraw must
  // still match the kernel of the picture that was painted.
  std::memset(ring[3].y, 20, size_t(kW) * kH);  // a later picture decoded into the slot
  // Clearing first means the read-back can only show what refreshScreen draws.
  view->Opengl_Clear_Screen();

  record().iPlaying = 2;
  view->refreshScreen();
  EXPECT_LE(maxDifference(readBack(*view), 0, 0, shown, kW, kH), 2);
  // A new ring has no picture of its own yet: nothing of the last playback is redrawn.
  view->Opengl_Init_Yuvbuf(&record());
  view->Opengl_Clear_Screen();
  view->refreshScreen();
  EXPECT_EQ(readBack(*view).pixel(5, 5)[3], 0);
  view->Opengl_Release_Yuvbuf(&record());
}

TEST_F(RendererGlTest, DrawsOnAnotherThreadWhileTheMainThreadClears) {
  auto view = makeView(kW, kH);
  setRingShape(record(), 4, kW, kH);
  view->Opengl_Init_Yuvbuf(&record());
  for (int i = 0; i < 4; ++i) paint(record().sharedyuv.load()[i], kW, kH);
  const int presents = view->context()->presentCount();

  std::atomic<bool> clearing_done{false};
  std::atomic<int> draws{0};
  std::thread display([&] {
    // The display thread draws until the clearing is done and it has made at least 20 draws, so
    // draws and clears overlap and some draws come after the last clear.
    while (!clearing_done.load() || draws.load() < 20) {
      // Cycles through all 4 painted slots.
      view->Opengl_Draw_Buffer(draws.load() % 4);
      draws.fetch_add(1);
    }
  });
  for (int i = 0; i < 200; ++i) {
    view->Opengl_Clear_Screen();
    if (i % 50 == 0) view->layoutSubviews();  // a reshape now and then, as a rotation would
  }
  clearing_done = true;
  display.join();

  // GL_NO_ERROR is required after the concurrent draws, clears and reshapes.
  EXPECT_EQ(glErrorOf(*view), GLenum(GL_NO_ERROR));
  // Every draw and every clear made the context current and presented.
  EXPECT_EQ(view->context()->presentCount(), presents + 200 + draws.load());
  view->Opengl_Release_Yuvbuf(&record());
}

// A window whose compositor context is an offscreen EGL context; it keeps what is presented.
class FakeWindow : public platform::gl::WindowContext {
 public:
  bool makeCurrent() override { return own_->makeCurrent(); }
  void releaseCurrent() override { own_->releaseCurrent(); }
  // The renderer's context is created sharing own_, so a texture it presents can be read back in
  // own_.
  std::unique_ptr<platform::gl::NativeContext> createSharedContext() override {
    return platform::gl::EglContext::create(own_.get());
  }
  // Only records the texture. compositorRead later reads that texture's pixels.
  void presentTexture(uint32_t texture, int width, int height) override {
    last_texture = texture;
    last_width = width;
    last_height = height;
  }
  // A fixed 64 x 48 drawable, the same size as kW x kH.
  void drawableSize(int* width, int* height) override {
    *width = 64;
    *height = 48;
  }
  uint32_t last_texture = 0;
  int last_width = 0, last_height = 0;

 private:
  std::unique_ptr<platform::gl::EglContext> own_ = platform::gl::EglContext::create();
};

// What the compositor would draw: the presented texture's pixels, read in the window's context,
// rows from the top.
Image compositorRead(FakeWindow& window) {
  // Takes the shared GL lock before making the window's context current, and holds it until the
  // context is released.
  std::lock_guard lk(platform::gl::glLock());
  Image image;
  if (!window.makeCurrent()) return image;
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  // Attaches the last presented texture to a fresh framebuffer, so glReadPixels can read it.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, window.last_texture, 0);
  // If the framebuffer is incomplete, for example because no texture was presented, the image
  // stays empty.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    std::vector<uint8_t> bottom_up(size_t(window.last_width) * window.last_height * 4);
    glReadPixels(0, 0, window.last_width, window.last_height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    image.width = window.last_width;
    image.height = window.last_height;
    const size_t row = size_t(image.width) * 4;
    // glReadPixels returns rows from the bottom. Row y of the result is row height - 1 - y of the
    // read, so with 48 rows the top row is read row 47.
    for (int y = 0; y < image.height; ++y) {
      image.rgba.insert(image.rgba.end(), bottom_up.begin() + (image.height - 1 - y) * row,
                        bottom_up.begin() + (image.height - y) * row);
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  window.releaseCurrent();
  return image;
}

TEST_F(RendererGlTest, OnTheWindowBackendTheDrawIsHandedToTheWindow) {
  FakeWindow window;
  // The window context is global. The view lives in the inner scope, so it is released before the
  // global is cleared.
  platform::gl::setWindowContext(&window);
  {
    auto view = makeView(kW, kH);
    // With a window context set, makeView's context uses the Window backend.
    ASSERT_EQ(view->context()->backend(), platform::gl::SurfaceBackend::Window);
    setRingShape(record(), 1, kW, kH);
    view->Opengl_Init_Yuvbuf(&record());
    YUV_frame_info& slot = record().sharedyuv.load()[0];
    paint(slot, kW, kH);
    view->Opengl_Draw_Buffer(0);
    // A non-zero texture shows that the draw was handed to the window.
    ASSERT_NE(window.last_texture, 0u);
    const Image shown = compositorRead(window);
    ASSERT_EQ(shown.width, kW);
    ASSERT_EQ(shown.height, kH);
    EXPECT_LE(maxDifference(shown, 0, 0, kernelRgb(slot, kW, kH), kW, kH), 2);
    view->Opengl_Release_Yuvbuf(&record());
    view->Opengl_Release_Context();
  }
  platform::gl::setWindowContext(nullptr);
}

TEST_F(RendererGlTest, EngineCallsReachTheRendererOfAnOffscreenSurface) {
  auto surface = VideoSurface::open(VideoSurface::Backend::Offscreen, kW, kH);
  ASSERT_TRUE(surface);
  EXPECT_TRUE(surface->frame());
  // The engine-facing calls go through ToolHost, which wraps the surface's shared view.
  ToolHost host(surface->sharedView());
  setRingShape(record(), 4, kW, kH);

  // The _VC calls take the decoder, not the record. The ring still lands in the record that this
  // test reads.
  host.Opengl_Init_Yuvbuf_VC(&hub.decoder);
  YUV_frame_info* ring = record().sharedyuv.load();
  ASSERT_NE(ring, nullptr);
  paint(ring[2], kW, kH);
  host.drawToScreen(2);
  Image image;
  ASSERT_TRUE(surface->readPixels(&image));
  EXPECT_LE(maxDifference(image, 0, 0, kernelRgb(ring[2], kW, kH), kW, kH), 2);

  host.Opengl_Release_Yuvbuf_VC(&hub.decoder);
  EXPECT_EQ(record().sharedyuv.load(), nullptr);
}

// Missing or faulty shaders end the process with status 1 after a log line.
TEST(RendererDeathTest, ShaderFaultsEndTheProcess) {
  // With the threadsafe style, gtest runs each death check in a freshly started copy of the test
  // binary instead of forking the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    const char* vertex;  // null: no file
    const char* fragment;
    const char* message;
  };
  const Case cases[] = {
      {"missing", nullptr, nullptr, "Error loading shader: .*SimpleVertex"},
      {"fragment missing", "attribute vec4 Position; void main() { gl_Position = Position; }", nullptr,
       "Error loading shader: .*SimpleFragment"},
      {"does not compile", "void main() { gl_Position = oops; }", "void main() {}", "oops"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh resource directory. A shader file that isn't written stays missing.
    test::TempDir resources;
    if (c.vertex) test::writeFile(resources / "shaders/SimpleVertex.glsl", c.vertex);
    if (c.fragment) test::writeFile(resources / "shaders/SimpleFragment.glsl", c.fragment);
    // The resource directory is set inside the statement, so the change happens only in the child
    // process.
    EXPECT_EXIT(
        {
          platform::ui::setResourcesDir(resources.path());
          makeView(16, 16);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// A window that offers the renderer no context, or one that can never be made current.
class BrokenWindow : public platform::gl::WindowContext {
 public:
  explicit BrokenWindow(bool offers_context) : offers_context_(offers_context) {}
  bool makeCurrent() override { return false; }
  void releaseCurrent() override {}
  std::unique_ptr<platform::gl::NativeContext> createSharedContext() override {
    struct NeverCurrent : platform::gl::NativeContext {
      bool makeCurrent() override { return false; }
      void releaseCurrent() override {}
    };
    // Returning null stands for a window that offers no context. Otherwise the window returns a
    // context whose makeCurrent always fails.
    if (!offers_context_) return nullptr;
    return std::make_unique<NeverCurrent>();
  }
  void presentTexture(uint32_t, int, int) override {}
  void drawableSize(int* width, int* height) override { *width = *height = 16; }

 private:
  bool offers_context_;
};

TEST(RendererDeathTest, ContextFaultsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    bool offers_context;
    const char* message;
  };
  // The first case fails when the context is created, the second when it is made current.
  for (const Case& c : {Case{false, "Failed to initialize OpenGLES 2.0 context"},
                        Case{true, "Failed to set current OpenGL context"}}) {
    SCOPED_TRACE(c.message);
    // The window is built and installed inside the child, so the parent never has a broken window
    // installed.
    EXPECT_EXIT(
        {
          BrokenWindow window(c.offers_context);
          platform::gl::setWindowContext(&window);
          makeView(16, 16);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace velk
