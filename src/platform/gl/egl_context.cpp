/*
 * Makes OpenGL ES 2 contexts on Mesa's surfaceless EGL display, which is set up once per process
 * and shared by every context. create binds the ES API on the calling thread and makes a context
 * with the chosen config, or a configless one, optionally sharing objects with another context.
 * makeCurrent and releaseCurrent bind no surface, so rendering reaches framebuffer objects only.
 */
#include "platform/gl/egl_context.h"

#include <EGL/eglext.h>

#include <mutex>

#include "platform/core/log.h"

namespace velk::platform::gl {

namespace {

struct EglDisplay {
  EGLDisplay display = EGL_NO_DISPLAY;
  // display stays EGL_NO_DISPLAY when setup fails, because every failure path returns before it is
  // set.
  EGLConfig config = nullptr;  // null: configless contexts
};

// The surfaceless display, set up once and kept for the life of the process (terminating it would
// destroy every context made on it).
const EglDisplay& surfacelessDisplay() {
  static EglDisplay d;
  static std::once_flag once;
  // A setup that fails is not retried: the lambda returns normally, so call_once counts it as
  // done.
  std::call_once(once, [] {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get_platform_display) {
      logf("gl: eglGetPlatformDisplayEXT is missing");
      return;
    }
    EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
      logf("gl: no surfaceless EGL display (0x%x)", eglGetError());
      return;
    }
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
      logf("gl: EGL has no OpenGL ES (0x%x)", eglGetError());
      return;
    }
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLint count = 0;
    // When no config matches, config stays null, and create falls back to EGL_NO_CONFIG_KHR.
    if (!eglChooseConfig(display, attributes, &d.config, 1, &count) || count == 0) d.config = nullptr;
    // Set only after the ES API is bound, so a display that create sees is fully set up.
    d.display = display;
  });
  return d;
}

}  // namespace

std::unique_ptr<EglContext> EglContext::create(const EglContext* share) {
  const EglDisplay& d = surfacelessDisplay();
  if (d.display == EGL_NO_DISPLAY) return nullptr;
  // eglBindAPI is per thread: contexts may be made on any thread.
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(d.display, d.config ? d.config : EGL_NO_CONFIG_KHR,
                                        share ? share->context_ : EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    logf("gl: eglCreateContext failed (0x%x)", eglGetError());
    return nullptr;
  }
  return std::unique_ptr<EglContext>(new EglContext(context));
}

// Uses the same process-wide display, which is never terminated.
EglContext::~EglContext() { eglDestroyContext(surfacelessDisplay().display, context_); }

bool EglContext::makeCurrent() {
  return eglMakeCurrent(surfacelessDisplay().display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void EglContext::releaseCurrent() {
  eglMakeCurrent(surfacelessDisplay().display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace velk::platform::gl
