/*
 * Tests Context on the window backend with a FakeWindow as the compositor. The fake has its own
 * offscreen EGL context and records each presentTexture call. The tests check that the presented
 * texture holds what the renderer drew, follows the layer's size and leaves the renderer's
 * bindings alone. A context's end, or releaseWindowContexts, hands the window texture 0. A window
 * installed with setWindowContext serves Context::create, and contexts of a released window never
 * become current again.
 */
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gl_test_util.h"
#include "platform/core/log.h"
#include "platform/gl/context.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_lock.h"

namespace velk::platform::gl {
namespace {

using Rgba = std::array<uint8_t, 4>;
using test::rgba;

// A window whose "compositor" context is an offscreen EGL context; it records what is presented.
class FakeWindow : public WindowContext {
 public:
  // By default the window shares its context; false makes createSharedContext return null.
  explicit FakeWindow(bool shares = true) : own_(EglContext::create()), shares_(shares) {}
  bool makeCurrent() override { return own_->makeCurrent(); }
  void releaseCurrent() override { own_->releaseCurrent(); }
  std::unique_ptr<NativeContext> createSharedContext() override {
    if (!shares_) return nullptr;
    // The renderer's context shares objects with the window's own, so a texture filled by the
    // renderer can be read in compositorRead.
    return EglContext::create(own_.get());
  }
  void presentTexture(uint32_t texture, int width, int height) override {
    presented.push_back({texture, width, height});
  }
  // The fixed 40x30 size is what a layer without bounds takes.
  void drawableSize(int* width, int* height) override {
    *width = 40;
    *height = 30;
  }

  // What the compositor would draw: the texture's pixels, read in the window's own context.
  std::vector<uint8_t> compositorRead(uint32_t texture, int width, int height) {
    // glLock() is held while the window's own context is current, so other threads that take the
    // same lock cannot interleave their GL use with it.
    std::lock_guard lk(glLock());
    if (!makeCurrent()) return {};
    auto pixels = test::readTexture(texture, width, height);
    releaseCurrent();
    return pixels;
  }

  struct Presented {
    uint32_t texture;
    int width, height;
  };
  std::vector<Presented> presented;

 private:
  std::unique_ptr<EglContext> own_;
  bool shares_;
};

TEST(GlWindowBackendTest, PresentHandsTheDrawableToTheWindowAsATexture) {
  FakeWindow window;
  auto context = Context::createForWindow(&window);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->backend(), SurfaceBackend::Window);
  Layer layer;
  layer.setBounds(50, 20);
  test::Framebuffer fb;
  GLuint unrelated_texture = 0;
  auto draw = [&](int width, int height) {
    CurrentContext current(context);
    ASSERT_TRUE(current);
    glViewport(0, 0, width, height);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Green in the top row (GL's last row).
    glEnable(GL_SCISSOR_TEST);
    // Row height - 1 is the top row in GL's bottom-first order.
    glScissor(0, height - 1, width, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // An unrelated texture is bound so the check below shows that present restores it.
    glBindTexture(GL_TEXTURE_2D, unrelated_texture);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    // Present leaves the renderer's bindings as they were.
    GLint texture = 0, framebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(GLuint(texture), unrelated_texture);
    EXPECT_EQ(GLuint(framebuffer), fb.framebuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  };
  auto check = [&](int width, int height) {
    ASSERT_FALSE(window.presented.empty());
    const FakeWindow::Presented p = window.presented.back();
    EXPECT_NE(p.texture, 0u);
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);
    const std::vector<uint8_t> pixels = window.compositorRead(p.texture, width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * height * 4);
    // readTexture returns the bottom row first, so index 0 is bottom-left (red) and the last pixel
    // is top-right (green).
    EXPECT_EQ(rgba(&pixels[0]), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(rgba(&pixels[(size_t(height - 1) * width + width - 1) * 4]), (Rgba{0, 255, 0, 255}));
  };
  {
    CurrentContext current(context);
    glGenTextures(1, &unrelated_texture);
    ASSERT_TRUE(fb.create(context.get(), layer));
  }
  draw(50, 20);
  check(50, 20);
  // The view grows: new storage from the layer, and the texture follows the new size.
  layer.setBounds(70, 35);
  {
    CurrentContext current(context);
    glBindRenderbuffer(GL_RENDERBUFFER, fb.renderbuffer);
    // Storage is taken again for the same renderbuffer at the new 70x35 bounds.
    ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, &layer));
  }
  draw(70, 35);
  check(70, 35);
  EXPECT_EQ(window.presented.size(), 2u);

  // The compositor's own GL state does not reach the renderer's context.
  {
    std::lock_guard lk(glLock());
    ASSERT_TRUE(window.makeCurrent());
    // The window's own clear colour is set to blue.
    glClearColor(0, 0, 1, 1);
    window.releaseCurrent();
  }
  {
    CurrentContext current(context);
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    // The renderer's last clear colour was (0, 1, 0, 1), so its blue channel must still be 0.
    EXPECT_EQ(c[2], 0.0f);
  }
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST(GlWindowBackendTest, InstalledWindowServesNewContextsAndLosesTheTextureWithThem) {
  FakeWindow window;
  // Only Context::create made while the window is installed picks it; the context keeps the window
  // after it is uninstalled.
  setWindowContext(&window);
  auto context = Context::create();
  setWindowContext(nullptr);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->backend(), SurfaceBackend::Window);
  Layer unsized;  // takes the window's drawable size
  {
    CurrentContext current(context);
    test::Framebuffer fb;
    ASSERT_TRUE(fb.create(context.get(), unsized));
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
  }
  ASSERT_EQ(window.presented.size(), 1u);
  EXPECT_EQ(window.presented[0].width, 40);
  EXPECT_EQ(window.presented[0].height, 30);
  // Destroying the context presents texture 0 to the window.
  context.reset();
  ASSERT_EQ(window.presented.size(), 2u);
  EXPECT_EQ(window.presented[1].texture, 0u) << "the window must stop drawing a deleted texture";
  // With no window installed, create falls back to offscreen.
  EXPECT_EQ(Context::create()->backend(), SurfaceBackend::Offscreen);
}

// The window goes while a thread still draws through a context of it: from then on the thread's
// scope fails and nothing reaches the window, also when the context goes after the window.
TEST(GlWindowBackendTest, ContextsOfAWindowThatGoesAreNeverCurrentAgain) {
  auto window = std::make_unique<FakeWindow>();
  FakeWindow other;
  auto context = Context::createForWindow(window.get());
  auto other_context = Context::createForWindow(&other);
  ASSERT_TRUE(context && other_context);
  Layer layer;
  layer.setBounds(16, 16);
  std::atomic<int> presents{0};
  std::atomic<bool> refused{false};
  std::thread drawer([&] {
    test::Framebuffer fb;
    {
      CurrentContext current(context);
      if (!current || !fb.create(context.get(), layer)) return;
    }
    for (;;) {
      CurrentContext current(context);
      if (!current) break;
      glClear(GL_COLOR_BUFFER_BIT);
      if (context->presentRenderbuffer(GL_RENDERBUFFER)) ++presents;
    }
    refused = true;
  });
  while (presents.load() < 3) std::this_thread::yield();
  releaseWindowContexts(window.get());
  ASSERT_FALSE(window->presented.empty());
  EXPECT_EQ(window->presented.back().texture, 0u) << "the window must stop drawing the texture";
  // This is the count after the release; the drawer must add nothing to it.
  const size_t presented = window->presented.size();
  drawer.join();
  EXPECT_TRUE(refused);
  EXPECT_EQ(window->presented.size(), presented);
  EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
  // The window is destroyed before the context.
  window.reset();
  context.reset();  // touches nothing of the window that is gone
  // Another window's context is untouched.
  CurrentContext current(other_context);
  EXPECT_TRUE(current);
}

TEST(GlWindowBackendTest, WindowWithoutSharedContextGivesNoContext) {
  FakeWindow window(false);
  // Logging is off around the expected failure only.
  setLogEnabled(false);
  auto context = Context::createForWindow(&window);
  setLogEnabled(true);
  EXPECT_FALSE(context);
}

}  // namespace
}  // namespace velk::platform::gl
