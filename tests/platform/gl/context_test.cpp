/*
 * Tests Context and its CurrentContext scope on the offscreen backend. It draws into a
 * renderbuffer sized from a layer, presents it and reads the presented pixels back. It also checks
 * when renderbufferStorage and presentRenderbuffer refuse, that scopes nest and restore the outer
 * context, and that two threads can draw on one context. GL calls are made only inside a
 * CurrentContext scope, and after each scope the thread must have no current EGL context.
 */
#include "platform/gl/context.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "gl_test_util.h"
#include "platform/core/log.h"

namespace velk::platform::gl {
namespace {

using Rgba = std::array<uint8_t, 4>;
using test::rgba;

TEST(GlContextTest, OffscreenContextReadsBackWhatWasPresented) {
  // With no window installed, create gives the offscreen backend.
  auto context = Context::create();
  ASSERT_TRUE(context);
  EXPECT_EQ(context->backend(), SurfaceBackend::Offscreen);
  Layer layer;
  layer.setBounds(32, 24);
  // Bounds of 32x24 at scale 2 give a 64x48 drawable, which matches the viewport and the read-back
  // size.
  layer.setContentsScale(2);
  {
    CurrentContext current(context);
    ASSERT_TRUE(current);
    // Only the first 13 characters, "OpenGL ES 2.0", are compared, so any text the driver adds
    // after them is allowed.
    EXPECT_EQ(std::strncmp(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "OpenGL ES 2.0", 13), 0)
        << glGetString(GL_VERSION);
    test::Framebuffer fb;
    ASSERT_TRUE(fb.create(context.get(), layer));
    glViewport(0, 0, 64, 48);
    // Read back as bytes these are about 64, 128 and 191 (0.25, 0.5 and 0.75 of 255, rounded),
    // hence the tolerance of 1 at the check below.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The top 8 rows in red: GL counts rows from the bottom.
    glEnable(GL_SCISSOR_TEST);
    // Rows 40 to 47 of 48 are the top 8 rows.
    glScissor(0, 40, 64, 8);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
  // Every operation leaves the thread without a current context.
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  // The present succeeded once, so the count is 1.
  EXPECT_EQ(context->presentCount(), 1);

  Image image;
  ASSERT_TRUE(context->readPixels(&image));
  ASSERT_EQ(image.width, 64);
  ASSERT_EQ(image.height, 48);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  for (int y = 0; y < image.height; ++y) {
    // Stepping x by 9 samples columns 0, 9, ... 63.
    for (int x = 0; x < image.width; x += 9) {
      // Red on image rows y < 8 shows that readPixels returns the top row first, unlike GL's
      // bottom-first order.
      const Rgba want = y < 8 ? Rgba{255, 0, 0, 255} : Rgba{64, 128, 191, 255};
      const Rgba got = rgba(image.pixel(x, y));
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(got[c], want[c], 1) << "x " << x << " y " << y;
    }
  }
}

TEST(GlContextTest, DrawableCallsRefuseWhatTheyCannotShow) {
  auto context = Context::createOffscreen();
  ASSERT_TRUE(context);
  Image image;
  // Nothing has been presented yet, so there is nothing to read.
  EXPECT_FALSE(context->readPixels(&image)) << "no drawable yet";
  // A scope over a null context converts to false.
  EXPECT_FALSE(CurrentContext(nullptr));
  CurrentContext current(context);
  ASSERT_TRUE(current);
  Layer sized, empty;
  sized.setBounds(16, 16);
  EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER, &sized)) << "no renderbuffer bound";
  GLuint rb[2];
  glGenRenderbuffers(2, rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  // A layer with no bounds gives no storage size.
  EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER, &empty)) << "layer without a size";
  EXPECT_FALSE(context->renderbufferStorage(GL_RENDERBUFFER, nullptr));
  EXPECT_FALSE(context->renderbufferStorage(GL_FRAMEBUFFER, &sized));
  // rb[0] is bound but has no storage from a layer, so it is not a drawable.
  EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER)) << "not a drawable";
  ASSERT_TRUE(context->renderbufferStorage(GL_RENDERBUFFER, &sized));
  glBindRenderbuffer(GL_RENDERBUFFER, rb[1]);
  // Only the drawable's renderbuffer may be bound when presenting.
  EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER)) << "another renderbuffer is bound";
  glBindRenderbuffer(GL_RENDERBUFFER, rb[0]);
  EXPECT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
  // Refused presents are not counted.
  EXPECT_EQ(context->presentCount(), 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Scopes nest: an inner scope of another context makes that one current and the outer one is
// current again after it. Each context is told apart by its clear colour.
TEST(GlContextTest, ScopesNestAndRestoreTheOuterContext) {
  auto a = Context::createOffscreen();
  auto b = Context::createOffscreen();
  ASSERT_TRUE(a && b);
  // Reads the red channel of the current context's clear colour; b keeps the default of 0 and a is
  // set to 1.
  auto clear_red = [] {
    GLfloat c[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c);
    return c[0];
  };
  {
    CurrentContext ca(a);
    glClearColor(1, 0, 0, 0);
    {
      CurrentContext cb(b);
      ASSERT_TRUE(cb);
      EXPECT_EQ(clear_red(), 0.0f);
      {
        CurrentContext ca_again(a);
        EXPECT_EQ(clear_red(), 1.0f);
      }
      EXPECT_EQ(clear_red(), 0.0f);
    }
    EXPECT_EQ(clear_red(), 1.0f);
    {
      // A nested scope of the context that is already current must leave it current when it ends.
      CurrentContext same(a);
    }
    EXPECT_EQ(clear_red(), 1.0f) << "an inner scope of the same context keeps it current";
  }
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

// One thread draws a triangle while the main thread clears, 200 times each, on one context. Without
// the GL lock the second thread's make-current fails (EGL_BAD_ACCESS) and GL calls land on no
// context.
TEST(GlContextTest, GlLockKeepsTwoThreadsDrawsErrorFree) {
  auto context = Context::createOffscreen();
  ASSERT_TRUE(context);
  Layer layer;
  layer.setBounds(64, 64);
  GLuint program = 0, vbo = 0;
  {
    CurrentContext current(context);
    test::Framebuffer fb;
    ASSERT_TRUE(fb.create(context.get(), layer));
    program = test::solidColourProgram();
    ASSERT_NE(program, 0u);
    // The triangle fills part of the 64x64 viewport; its colour comes from the "Colour" uniform.
    const GLfloat triangle[] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);
    glViewport(0, 0, 64, 64);
  }
  // Both threads increment the counter, so it is atomic.
  std::atomic<int> failures{0};
  auto check = [&](bool made_current) {
    // A failed scope or any pending GL error counts as one failure.
    if (!made_current || glGetError() != GL_NO_ERROR) ++failures;
  };
  std::thread drawer([&] {
    for (int i = 0; i < 200; ++i) {
      CurrentContext current(context);
      if (!current) {
        check(false);
        // A failed scope makes no GL calls.
        continue;
      }
      glUseProgram(program);
      glUniform4f(glGetUniformLocation(program, "Colour"), 0, 1, 0, 1);
      glBindBuffer(GL_ARRAY_BUFFER, vbo);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
      glEnableVertexAttribArray(0);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      context->presentRenderbuffer(GL_RENDERBUFFER);
      check(true);
    }
  });
  for (int i = 0; i < 200; ++i) {
    CurrentContext current(context);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    check(bool(current));
  }
  drawer.join();
  EXPECT_EQ(failures, 0);
  // Each of the drawer's 200 presents must succeed, since check does not see present's result.
  EXPECT_EQ(context->presentCount(), 200);
  Image image;
  ASSERT_TRUE(context->readPixels(&image));
  EXPECT_EQ(image.width, 64);
}

}  // namespace
}  // namespace velk::platform::gl
