// What the window (platform/ui) offers the GL surface's window backend.
//
// The window owns the SDL window and its OpenGL ES 2.0 context (the compositor's). The renderer gets
// a context of its own in the window's share group, so that its GL state (program, buffers,
// bindings, viewport) is never disturbed by the compositor's while the textures are shared. The
// renderer draws into a framebuffer of its own; present copies the picture into a texture and hands
// that texture to the window, whose compositor draws it under the UI layer and swaps.
// All calls are made with glLock() held.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gl/native_context.h"

namespace velk::platform::gl {

class WindowContext {
 public:
  virtual ~WindowContext() = default;
  // Makes the window's context current on the calling thread; false when it cannot.
  virtual bool makeCurrent() = 0;
  // Releases the context from the calling thread.
  virtual void releaseCurrent() = 0;
  // A new OpenGL ES 2.0 context sharing textures with the window's context (with SDL: made with
  // SDL_GL_SHARE_WITH_CURRENT_CONTEXT while the window's context is current, and made current
  // against the window). Null when the window cannot make one; the renderer then has no surface.
  virtual std::unique_ptr<NativeContext> createSharedContext() { return nullptr; }
  // Hands over the texture (RGBA, width x height) that holds the latest video picture; texture 0
  // withdraws it (the surface is gone). Called with the renderer's context current: record it
  // and draw it from the window's own context.
  virtual void presentTexture(uint32_t texture, int width, int height) = 0;
  // The drawable size of the window in pixels.
  virtual void drawableSize(int* width, int* height) = 0;
};

}  // namespace velk::platform::gl
