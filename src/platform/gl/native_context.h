// A GL context of the window system (EGL, SDL) that a thread can make current.
#pragma once

namespace velk::platform::gl {

class NativeContext {
 public:
  virtual ~NativeContext() = default;
  // Makes the context current on the calling thread; false when it cannot (for example while it is
  // current on another thread).
  virtual bool makeCurrent() = 0;
  // Leaves the calling thread without a current context.
  virtual void releaseCurrent() = 0;
};

}  // namespace velk::platform::gl
