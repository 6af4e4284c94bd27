// The track chooser in a real SDL2 window on a private Xvfb display: drawn through the GL
// compositor, captured to PNG (snapshots/track_chooser_window.png in the build tree), and tapped
// with the mouse. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/widgets/chooser_scene.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_lock.h"
#include "platform/ui/gesture.h"
#include "platform/ui/render.h"
#include "platform/ui/text_field.h"
#include "platform/ui/sdl_window.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/testing/sdl_input.h"
#include "support/paths.h"
#include "support/xvfb.h"

namespace velk {
namespace {

using namespace platform::ui;

void click(int x, int y) { platform::ui::testing::pushSdlClick(Point{static_cast<float>(x), static_cast<float>(y)}); }

// One private display for the binary's tests (SDL keeps its connection once made).
const test::Xvfb& server() {
  static test::Xvfb xvfb;
  return xvfb;
}

const std::string& display() { return server().display(); }

bool useDisplay() { return server().useForSdl(); }

TEST(TrackChooserWindow, DrawnInAnSdlWindowUnderXvfb) {
  if (!useDisplay()) GTEST_SKIP() << "Xvfb is not available";

  platform::ui::testing::UiHarness h;
  setTextMetrics(nullptr);
  ASSERT_TRUE(h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  test::ChooserScene s;
  h.show(s.player);
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();

  {
    std::unique_ptr<SdlWindowHost> host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
    ASSERT_NE(host, nullptr) << "no SDL window with OpenGL ES 2.0 on " << display();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(host->frame());
    auto shot = host->capture();
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->width, 320);
    ASSERT_EQ(shot->height, 480);
    const std::string dir = test::binaryDir() + "/snapshots";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(shot->writePNG(dir + "/track_chooser_window.png"));

    // The window shows what the headless painter draws (the UI is opaque here: black behind).
    auto headless = renderWindow(h.window());
    double diff = 0;
    int worst = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 320; ++x) {
        Color a = shot->colorAt(x, y), b = headless->colorAt(x, y);
        const float alpha = b.a;
        const float d = std::abs(a.r - b.r * alpha) + std::abs(a.g - b.g * alpha) + std::abs(a.b - b.b * alpha);
        diff += d;
        worst = std::max(worst, static_cast<int>(d * 255));
      }
    EXPECT_LT(diff / (320.0 * 480.0), 0.01) << "worst pixel off by " << worst;

    // The mouse is one finger: a click on the last row picks its track.
    const Point row = s.chooser->selectorTable().convertPointTo(
        s.chooser->selectorTable().rectForRow(platform::ui::IndexPath{0, 2}).center(), nullptr);
    click(static_cast<int>(row.x), static_cast<int>(row.y));
    ASSERT_TRUE(host->frame());
    ASSERT_EQ(s.parent.choices.size(), 1u);
    EXPECT_EQ(s.parent.choices[0].first, "Deutsch (srt)");
    EXPECT_TRUE(s.parent.choices[0].second);
  }
}

TEST(SdlWindow, RendererPictureShowsUnderTheTransparentUi) {
  if (!useDisplay()) GTEST_SKIP() << "Xvfb is not available";
  platform::ui::testing::UiHarness h;
  auto player = std::make_shared<ViewController>();
  h.show(player);
  // The picture goes where the view that shows it lies: the left half, under the box's corner.
  auto picture = std::make_shared<View>(Rect(0, 0, 160, 480));
  picture->setShowsWindowVideo(true);
  player->view().addSubview(picture);
  auto box = std::make_shared<View>(Rect(0, 0, 100, 100));
  box->setBackgroundColor(Color::whiteColor());
  player->view().addSubview(box);
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();

  std::unique_ptr<SdlWindowHost> host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  // The renderer's side, on a thread of its own: a red picture in a shared texture.
  std::unique_ptr<platform::gl::NativeContext> video;
  GLuint texture = 0;
  std::thread renderer([&] {
    std::lock_guard<std::recursive_mutex> lock(platform::gl::glLock());
    video = host->createSharedContext();
    if (!video || !video->makeCurrent()) return;
    std::vector<uint8_t> red(16 * 16 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    glFinish();
    host->presentTexture(texture, 16, 16);
    video->releaseCurrent();
  });
  renderer.join();
  ASSERT_NE(video, nullptr);
  ASSERT_NE(texture, 0u);
  auto shot = host->capture();
  ASSERT_NE(shot, nullptr);
  const Color under_box = shot->colorAt(50, 50), beside = shot->colorAt(100, 300), outside = shot->colorAt(240, 300);
  EXPECT_GT(under_box.g, 0.95f) << "the UI is drawn over the picture";
  EXPECT_GT(beside.r, 0.95f);
  EXPECT_LT(beside.g, 0.05f) << "the picture shows where the UI is transparent";
  EXPECT_LT(outside.r, 0.05f) << "the picture stays in its view's place";

  host->presentTexture(0, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(platform::gl::glLock());
    if (video->makeCurrent()) {
      glDeleteTextures(1, &texture);
      video->releaseCurrent();
    }
    video.reset();
  }
}

TEST(SdlWindow, MouseTapCountsAndTypedTextReachTheUi) {
  if (!useDisplay()) GTEST_SKIP() << "Xvfb is not available";
  platform::ui::testing::UiHarness h;
  auto screen = std::make_shared<ViewController>();
  auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
  screen->view().addSubview(field);
  int double_taps = 0;
  auto recogniser = std::make_shared<TapGestureRecognizer>([&](TapGestureRecognizer&) { ++double_taps; });
  recogniser->numberOfTapsRequired = 2;
  screen->view().addGestureRecognizer(recogniser);
  h.show(screen);

  std::unique_ptr<SdlWindowHost> host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->frame());
  // Two quick clicks at one place are one finger tapping twice.
  click(160, 300);
  click(160, 300);
  ASSERT_TRUE(host->frame());
  EXPECT_EQ(double_taps, 1);

  // A click on the field gives it the keyboard; typed text goes to it.
  const Point at = field->convertPointTo(field->bounds().center(), nullptr);
  click(static_cast<int>(at.x), static_cast<int>(at.y));
  ASSERT_TRUE(host->frame());
  ASSERT_TRUE(field->isFirstResponder());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof(text.text.text), "%s", "abc");
  SDL_PushEvent(&text);
  SDL_Event back{};
  back.type = SDL_KEYDOWN;
  back.key.keysym.sym = SDLK_BACKSPACE;
  SDL_PushEvent(&back);
  ASSERT_TRUE(host->frame());
  EXPECT_EQ(field->text(), "ab");
  field->resignFirstResponder();
}

}  // namespace
}  // namespace velk
