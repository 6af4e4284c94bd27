/*
 * Implements GL contexts for an offscreen or window backend, and the scope through which every GL
 * call runs. CurrentContext takes the process-wide recursive GL lock and pushes its context on a
 * per-thread stack. It calls makeCurrent only when the innermost open scope holds a different
 * context, and on exit it restores the enclosing scope's context or releases. Window contexts are
 * kept in a shared list, so releaseWindowContexts can strip them of their native context when the
 * window goes; after that their scopes fail. Drawing runs renderbufferStorage, then
 * presentRenderbuffer, and readPixels reads the drawable back top-down.
 */
#include "platform/gl/context.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>

#include "platform/core/log.h"
#include "platform/gl/egl_context.h"
#include "platform/gl/gl_lock.h"

namespace velk::platform::gl {

namespace {

// Atomic so windowContext() can be read without the GL lock.
std::atomic<WindowContext*> g_window{nullptr};

// The contexts of the calling thread's open scopes, innermost last.
thread_local std::vector<Context*> t_scopes;

// The live contexts of the window backend (guarded by the GL lock).
std::vector<Context*>& windowBackendContexts() {
  static std::vector<Context*> contexts;
  return contexts;
}

}  // namespace

void setWindowContext(WindowContext* window) { g_window.store(window); }

WindowContext* windowContext() { return g_window.load(); }

void releaseWindowContexts(WindowContext* window) {
  if (!window) return;
  // Taking the lock waits until every other thread has left its CurrentContext, so no context is
  // stripped while a thread is drawing with it.
  std::lock_guard lk(glLock());
  // A drawing thread waits on the lock; once it gets it, its context is gone and it draws nothing.
  for (Context* context : windowBackendContexts())
    if (context->window_ == window) context->releaseFromWindow();
  // Cleared only when it still names this window, so a window installed in the meantime is kept.
  if (g_window.load() == window) g_window.store(nullptr);
}

// --- CurrentContext

CurrentContext::CurrentContext(Context* context) : context_(context), lock_(glLock()) {
  // Covers a context whose native context releaseFromWindow already reset. The lock is dropped so
  // a failed scope holds nothing, and its destructor then does nothing because ok_ stays false.
  if (!context_ || !context_->native_) {
    lock_.unlock();
    return;
  }
  // Example: a scope on c inside another scope on c gives t_scopes = [c, c] without a second
  // makeCurrent. The inner destructor pops back to [c], sees that outer == c, and leaves c
  // current.
  const bool already = !t_scopes.empty() && t_scopes.back() == context_;
  if (!already && !context_->native_->makeCurrent()) {
    lock_.unlock();
    return;
  }
  // Pushed only on success, so each pop_back in the destructor matches a push.
  t_scopes.push_back(context_);
  ok_ = true;
}

CurrentContext::~CurrentContext() {
  if (!ok_) return;
  // lock_ is a member, so it unlocks only after this body has restored or released the context.
  t_scopes.pop_back();
  Context* outer = t_scopes.empty() ? nullptr : t_scopes.back();
  if (outer == context_) return;
  if (outer) {
    // Example: scopes on a then b give [a, b]; leaving b pops to [a] and makes a current again.
    outer->native_->makeCurrent();
  } else {
    context_->native_->releaseCurrent();
  }
}

// --- Context

std::shared_ptr<Context> Context::create(RenderingAPI) {
  // The window backend is used whenever a window is installed; otherwise the context is offscreen.
  if (WindowContext* window = windowContext()) return createForWindow(window);
  return createOffscreen();
}

std::shared_ptr<Context> Context::createOffscreen() {
  auto native = EglContext::create();
  if (!native) return nullptr;
  return std::shared_ptr<Context>(new Context(SurfaceBackend::Offscreen, std::move(native), nullptr));
}

std::shared_ptr<Context> Context::createForWindow(WindowContext* window) {
  if (!window) return nullptr;
  std::unique_ptr<NativeContext> native;
  {
    std::lock_guard lk(glLock());
    native = window->createSharedContext();
  }
  if (!native) {
    logf("gl: the window offers no shared context");
    return nullptr;
  }
  std::shared_ptr<Context> context(new Context(SurfaceBackend::Window, std::move(native), window));
  std::lock_guard lk(glLock());
  // Registered only after the context is fully built, so releaseWindowContexts never reaches one
  // half-made.
  windowBackendContexts().push_back(context.get());
  return context;
}

Context::Context(SurfaceBackend backend, std::unique_ptr<NativeContext> native, WindowContext* window)
    : backend_(backend), native_(std::move(native)), window_(window) {}

Context::~Context() {
  std::lock_guard lk(glLock());
  // Unregistered before anything else, so releaseWindowContexts cannot reach a context that is
  // being destroyed. The recursive lock lets CurrentContext take it again below.
  if (backend_ == SurfaceBackend::Window) std::erase(windowBackendContexts(), this);
  CurrentContext current(this);
  // A context already released from its window fails here; releaseFromWindow has already deleted
  // its GL objects.
  if (!current) return;
  if (present_texture_) {
    // The window is handed texture 0 before the texture is deleted, so the window is never left
    // with a deleted texture name.
    window_->presentTexture(0, 0, 0);
    glDeleteTextures(1, &present_texture_);
  }
  if (read_framebuffer_) glDeleteFramebuffers(1, &read_framebuffer_);
}

void Context::releaseFromWindow() {
  if (!native_) return;
  {
    CurrentContext current(this);
    if (current) {
      if (present_texture_) {
        window_->presentTexture(0, 0, 0);
        glDeleteTextures(1, &present_texture_);
      }
      if (read_framebuffer_) glDeleteFramebuffers(1, &read_framebuffer_);
    }
  }
  // Zeroed even when the scope failed; once native_ is reset, every later CurrentContext on this
  // context fails.
  present_texture_ = read_framebuffer_ = drawable_ = 0;
  width_ = height_ = texture_width_ = texture_height_ = 0;
  // Reset only after the scope above has closed, since that scope's destructor still calls
  // releaseCurrent on this native context.
  native_.reset();
  window_ = nullptr;
}

void Context::drawableSize(int* width, int* height) const {
  // Locked because width_ and height_ are written inside scopes on other threads.
  std::lock_guard lk(glLock());
  *width = width_;
  *height = height_;
}

bool Context::renderbufferStorage(GLenum target, const Layer* layer) {
  CurrentContext current(this);
  if (!current || target != GL_RENDERBUFFER || !layer) return false;
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
  if (bound == 0) return false;
  int width = 0, height = 0;
  layer->drawableSize(&width, &height);
  // An offscreen context has a null window_, so a layer without a size keeps 0 and fails below.
  if ((width <= 0 || height <= 0) && window_) window_->drawableSize(&width, &height);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_size);
  // Example: with max_size 4096, a 5000x100 layer returns false before any storage is requested.
  if (width <= 0 || height <= 0 || width > max_size || height > max_size) return false;
  const GLenum format = layer->colorFormat() == ColorFormat::RGB565 ? GL_RGB565 : GL_RGBA8_OES;
  glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  // Checked through the result rather than glGetError, which would swallow the caller's errors.
  GLint got_width = 0, got_height = 0;
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &got_width);
  glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &got_height);
  // A size that differs means GL refused the storage; drawable_ and the stored size then stay as
  // they were.
  if (got_width != width || got_height != height) return false;
  drawable_ = GLuint(bound);
  width_ = width;
  height_ = height;
  storage_format_ = format;
  return true;
}

bool Context::presentRenderbuffer(GLenum target) {
  CurrentContext current(this);
  if (!current || target != GL_RENDERBUFFER) return false;
  GLint bound = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
  // Only the renderbuffer given storage by renderbufferStorage can be shown; if another one is
  // bound, the call returns false.
  if (bound == 0 || GLuint(bound) != drawable_) return false;
  if (backend_ == SurfaceBackend::Window && !copyToPresentTexture(drawable_)) return false;
  // The picture must be complete before another thread or context reads it.
  glFinish();
  if (backend_ == SurfaceBackend::Window) window_->presentTexture(present_texture_, width_, height_);
  present_count_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

bool Context::bindReadFramebuffer(GLuint renderbuffer) {
  // Created on first use and reused afterwards; it stays bound, and the callers restore the
  // earlier binding.
  if (!read_framebuffer_) glGenFramebuffers(1, &read_framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, read_framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Saves and restores the framebuffer and texture bindings, so the caller's GL state is left
// unchanged.
bool Context::copyToPresentTexture(GLuint renderbuffer) {
  GLint previous_framebuffer = 0, previous_texture = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  bool ok = bindReadFramebuffer(renderbuffer);
  if (ok) {
    if (!present_texture_) {
      glGenTextures(1, &present_texture_);
      glBindTexture(GL_TEXTURE_2D, present_texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
      glBindTexture(GL_TEXTURE_2D, present_texture_);
    }
    // Example: going from 640x480 to 800x600 reallocates the texture; at the same size the texels
    // are overwritten in place.
    if (texture_width_ != width_ || texture_height_ != height_) {
      // RGB565 storage has no alpha, and GL ES refuses a copied texture format that has components
      // the framebuffer lacks.
      const GLenum format = storage_format_ == GL_RGB565 ? GL_RGB : GL_RGBA;
      glCopyTexImage2D(GL_TEXTURE_2D, 0, format, 0, 0, width_, height_, 0);
      texture_width_ = width_;
      texture_height_ = height_;
    } else {
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width_, height_);
    }
  }
  glBindTexture(GL_TEXTURE_2D, GLuint(previous_texture));
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous_framebuffer));
  return ok;
}

bool Context::readPixels(Image* image) {
  CurrentContext current(this);
  // glIsRenderbuffer catches a drawable the caller has deleted since renderbufferStorage.
  if (!current || !image || !drawable_ || !glIsRenderbuffer(drawable_)) return false;
  GLint previous_framebuffer = 0, previous_alignment = 4;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_framebuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &previous_alignment);
  bool ok = bindReadFramebuffer(drawable_);
  if (ok) {
    // Four bytes a pixel at pack alignment 4 gives tightly packed rows; a width of 3 gives a
    // 12-byte row.
    const size_t row = size_t(width_) * 4;
    std::vector<uint8_t> bottom_up(row * height_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    // GL's row 0 is the bottom of the picture.
    image->width = width_;
    image->height = height_;
    image->rgba.resize(bottom_up.size());
    for (int y = 0; y < height_; ++y) {
      // Example: with height 2, output row 0 takes GL row 1 and output row 1 takes GL row 0.
      std::memcpy(image->rgba.data() + size_t(y) * row, bottom_up.data() + size_t(height_ - 1 - y) * row, row);
    }
  }
  glPixelStorei(GL_PACK_ALIGNMENT, previous_alignment);
  glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous_framebuffer));
  return ok;
}

}  // namespace velk::platform::gl
