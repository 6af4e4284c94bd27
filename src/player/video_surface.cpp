/*
 * Builds a renderer view that draws either offscreen or inside an SDL window, and tears it down in
 * the order its GL context needs. open always makes the view first. The window backend then opens
 * the window, its SDL host and a context taken from that host, while offscreen only makes a
 * context. Both paths then initialise the view's context and lay the view out. frame and
 * readPixels forward to the host and the view's context.
 */
#include "player/video_surface.h"

#include "platform/core/log.h"
#include "platform/ui/sdl_window.h"
#include "platform/ui/window.h"

namespace velk {

VideoSurface::VideoSurface(Backend backend) : backend_(backend) {}

std::unique_ptr<VideoSurface> VideoSurface::open(Backend backend, float width_pt, float height_pt) {
  // The constructor is private, so std::make_unique cannot reach it; a plain new is used instead.
  std::unique_ptr<VideoSurface> surface(new VideoSurface(backend));
  const platform::ui::Rect frame(0, 0, width_pt, height_pt);
  surface->view_ = std::make_shared<EAGLView>(frame);
  if (backend == Backend::Window) {
    surface->window_ = std::make_shared<platform::ui::Window>(frame);
    surface->host_ = platform::ui::SdlWindowHost::open(surface->window_.get(), "VelkPlayer");
    if (!surface->host_) {
      logf("video surface: no window");
      return nullptr;
    }
    // The context is made from the host, so the host must already be open; an early null return
    // destroys the partly built surface through its destructor.
    auto context = platform::gl::Context::createForWindow(surface->host_.get());
    if (!context) {
      logf("video surface: the window offers no context for the renderer");
      return nullptr;
    }
    surface->view_->setContext(std::move(context));
    surface->window_->addSubview(surface->view_);
    surface->window_->makeKeyAndVisible();
  } else {
    auto context = platform::gl::Context::createOffscreen();
    if (!context) {
      logf("video surface: no offscreen context");
      return nullptr;
    }
    surface->view_->setContext(std::move(context));
  }
  // This step needs a context already set, which is why it follows both branches.
  surface->view_->Opengl_Init_Context();
  surface->view_->layoutIfNeeded();
  return surface;
}

VideoSurface::~VideoSurface() {
  if (view_) {
    view_->Opengl_Release_Context();
    view_->removeFromSuperview();
    view_.reset();  // the context goes before the window it draws for
  }
  // The host goes after the view, so the renderer's context is released before the window it draws
  // into.
  host_.reset();
}

// Offscreen there is no host, so this is always true.
bool VideoSurface::frame() { return host_ ? host_->frame() : true; }

bool VideoSurface::readPixels(platform::gl::Image* image) {
  return view_ && view_->context() && view_->context()->readPixels(image);
}

}  // namespace velk
