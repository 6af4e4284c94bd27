// A GL context with a drawable, and the scope in which a thread uses it.
//
// A Context owns one OpenGL ES 2.0 context and shows the colour renderbuffer whose storage came
// from a Layer. Two backends:
//  - Offscreen: a surfaceless EGL context; present finishes the frame (glFinish), and readPixels
//    reads the drawable back.
//  - Window: a context in the share group of the window installed with setWindowContext; present
//    copies the drawable into a texture and hands that texture to the window's compositor.
//
// One context can be current on one thread only, and the renderer, the compositor and the main
// thread all use GL. Every GL operation therefore runs inside a CurrentContext: it takes the
// process-wide GL lock, makes the context current on the calling thread, and on leaving the scope
// releases the context (or restores the enclosing scope's) and unlocks. Scopes nest.
//
//   auto context = Context::create();              // null when no context can be made
//   CurrentContext current(context.get());         // false when it cannot be made current
//   glGenRenderbuffers(1, &rb); glBindRenderbuffer(GL_RENDERBUFFER, rb);
//   context->renderbufferStorage(GL_RENDERBUFFER, &layer);
//   ... draw ...
//   context->presentRenderbuffer(GL_RENDERBUFFER);
#pragma once

#include <GLES2/gl2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gl/layer.h"
#include "platform/gl/native_context.h"
#include "platform/gl/window_context.h"

namespace velk::platform::gl {

enum class RenderingAPI { OpenGLES2 };
enum class SurfaceBackend { Offscreen, Window };

// Pixels read back from a drawable: RGBA, 4 bytes a pixel, rows from the top of the picture down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* pixel(int x, int y) const { return rgba.data() + (size_t(y) * width + x) * 4; }
};

// The window that contexts made with Context::create() draw for; null (the default) makes them
// offscreen. The window must outlive the contexts made for it.
void setWindowContext(WindowContext* window);
WindowContext* windowContext();

// The window is going: every context made for it gives up its native context now, while the
// window can still take it back, and its GL objects with it. Such a context never becomes current
// again (its CurrentContext converts to false), so a thread that still draws through it draws
// nothing. Call it before the window is destroyed, outside any CurrentContext.
void releaseWindowContexts(WindowContext* window);

class Context {
 public:
  // A context of the process's surface: the installed window's, else offscreen. Null (after a log
  // line) when none can be made.
  static std::shared_ptr<Context> create(RenderingAPI api = RenderingAPI::OpenGLES2);
  static std::shared_ptr<Context> createOffscreen();
  static std::shared_ptr<Context> createForWindow(WindowContext* window);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  SurfaceBackend backend() const { return backend_; }

  // Gives the renderbuffer bound to target (GL_RENDERBUFFER) storage of the layer's drawable size
  // and colour format (RGBA8 or RGB565), and makes it this context's drawable. A layer without a
  // size takes the window's drawable size (window backend). False when nothing is bound, the size is
  // 0 or GL refuses it.
  bool renderbufferStorage(GLenum target, const Layer* layer);
  // Shows the drawable, which must be the renderbuffer bound to target. False otherwise.
  bool presentRenderbuffer(GLenum target);
  // Reads the drawable's pixels as they are now. False without a drawable.
  bool readPixels(Image* image);

  // Drawable size in pixels (0 before renderbufferStorage).
  void drawableSize(int* width, int* height) const;
  int presentCount() const { return present_count_.load(std::memory_order_relaxed); }

 private:
  friend class CurrentContext;
  friend void releaseWindowContexts(WindowContext* window);
  Context(SurfaceBackend backend, std::unique_ptr<NativeContext> native, WindowContext* window);
  bool bindReadFramebuffer(GLuint renderbuffer);
  bool copyToPresentTexture(GLuint renderbuffer);

  // Under the GL lock: gives the native context and its GL objects back (the window is going).
  void releaseFromWindow();

  const SurfaceBackend backend_;
  // The GL lock guards native_ and window_: both become null when the window goes.
  std::unique_ptr<NativeContext> native_;
  WindowContext* window_;
  // The fields below are used only inside a CurrentContext of this context, so the GL lock
  // guards them.
  GLuint drawable_ = 0;  // renderbuffer given storage from the layer
  int width_ = 0;
  int height_ = 0;
  GLenum storage_format_ = 0;
  GLuint read_framebuffer_ = 0;  // private framebuffer for read-back and the copy to the texture
  GLuint present_texture_ = 0;   // window backend: the texture handed to the window
  int texture_width_ = 0;
  int texture_height_ = 0;
  std::atomic<int> present_count_{0};
};

// The scope in which the calling thread uses a context (see above). Converts to false when the
// context is null or cannot be made current; the GL lock is then not held.
class CurrentContext {
 public:
  explicit CurrentContext(Context* context);
  explicit CurrentContext(const std::shared_ptr<Context>& context) : CurrentContext(context.get()) {}
  ~CurrentContext();
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

  explicit operator bool() const { return ok_; }

 private:
  Context* const context_;
  std::unique_lock<std::recursive_mutex> lock_;
  bool ok_ = false;
};

}  // namespace velk::platform::gl
