// What the window (platform/ui) offers the GL surface's window backend.
//
// The window owns the SDL window and its OpenGL ES 2.0 context. The renderer draws into a
// framebuffer texture of its own in that context; present hands the texture to the window, whose
// compositor draws it under the UI layer and swaps. All calls are made with glLock() held.
#pragma once

#include <cstdint>

namespace velk::platform::gl {

class WindowContext {
 public:
  virtual ~WindowContext() = default;
  // Makes the window's context current on the calling thread; false when it cannot.
  virtual bool makeCurrent() = 0;
  // Releases the context from the calling thread.
  virtual void releaseCurrent() = 0;
  // Hands over the texture (RGBA, width x height) that holds the latest video picture.
  virtual void presentTexture(uint32_t texture, int width, int height) = 0;
  // The drawable size of the window in pixels.
  virtual void drawableSize(int* width, int* height) = 0;
};

}  // namespace velk::platform::gl
