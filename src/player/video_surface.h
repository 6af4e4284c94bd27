// A renderer with a surface of its own, for tools that play without the player screen: offscreen
// on EGL (no display needed) or in an SDL window that shows the picture.
//
//   auto surface = VideoSurface::open(VideoSurface::Backend::Offscreen, 480, 320);
//   eview = surface->sharedView();            // in the tool's host, a RendererScreen
//   while (playing) { surface->frame(); ... } // main thread; the window needs its frames
//
// The window backend needs a display; the renderer gets a context in the window's share group.
#pragma once

#include <memory>

#include "platform/gl/context.h"
#include "player/eagl_view.h"

namespace velk {

namespace platform::ui {
class SdlWindowHost;
class Window;
}  // namespace platform::ui

class VideoSurface {
 public:
  enum class Backend { Offscreen, Window };

  // A renderer of width x height points with its context set up (main thread). Null, after a log
  // line, when the window cannot be opened or no context can be made for it.
  static std::unique_ptr<VideoSurface> open(Backend backend, float width_pt, float height_pt);
  ~VideoSurface();
  VideoSurface(const VideoSurface&) = delete;
  VideoSurface& operator=(const VideoSurface&) = delete;

  Backend backend() const { return backend_; }
  EAGLView& view() { return *view_; }
  const std::shared_ptr<EAGLView>& sharedView() const { return view_; }

  // Main thread, regularly: the window's input and compositing (about 60 a second is enough).
  // False once the user has closed the window. Offscreen: nothing to do, true.
  bool frame();
  // The renderer's drawable as last drawn (rows from the top).
  bool readPixels(platform::gl::Image* image);
  // The window (null offscreen): screenshots, captures.
  platform::ui::SdlWindowHost* windowHost() const { return host_.get(); }

 private:
  explicit VideoSurface(Backend backend);

  const Backend backend_;
  std::shared_ptr<platform::ui::Window> window_;        // window backend
  std::unique_ptr<platform::ui::SdlWindowHost> host_;   // window backend
  std::shared_ptr<EAGLView> view_;
};

}  // namespace velk
