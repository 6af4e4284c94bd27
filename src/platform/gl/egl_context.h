// An OpenGL ES 2.0 context on Mesa's surfaceless EGL platform: no display server, no window; it
// renders into framebuffer objects only.
#pragma once

#include <EGL/egl.h>

#include <memory>

#include "platform/gl/native_context.h"

namespace velk::platform::gl {

class EglContext final : public NativeContext {
 public:
  // A new context, sharing textures and buffers with share when given; null (after a log line)
  // when EGL or the context cannot be set up.
  static std::unique_ptr<EglContext> create(const EglContext* share = nullptr);
  ~EglContext() override;

  bool makeCurrent() override;
  void releaseCurrent() override;

  EGLContext handle() const { return context_; }

 private:
  explicit EglContext(EGLContext context) : context_(context) {}
  EGLContext context_;
};

}  // namespace velk::platform::gl
