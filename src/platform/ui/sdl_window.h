// The app's window on a desktop: an SDL2 window of the device's size with one OpenGL ES 2.0
// context. Each frame pumps the input (mouse as one finger with tap counts, typed text for the
// first responder, keys for rotation, remote-control events and screenshots), runs what the main
// loop has ready, paints the view tree with Cairo, and composites: the renderer's latest video
// texture first, the UI layer over it with alpha. A landscape interface is shown upright (the
// window turns with it).
//
// Media keys become remote-control events and SDL's audio device events audio route changes
// (sdl_events.h).
//
// A second window, the app's window for an external screen, is shown in a second SDL window on
// the display of its screen while it is not hidden; it is drawn in software and takes no input.
// When the view that shows the video (View::showsWindowVideo, the renderer's view) is moved into
// it, the renderer's texture is read back each frame and painted in that view's place there, and
// the main window composites no video meanwhile.
//
// Lifecycle: minimising the window or moving the keyboard focus away from the app's windows
// resigns the app active; restoring it or focusing it again makes it active.
//
// The window is a GL window context (the app installs it with gl::setWindowContext): the
// renderer's display thread draws in a context of the window's share group (createSharedContext)
// and hands over its picture as a texture. Every GL use takes velk::platform::gl::glLock(), makes its context current
// and releases it before unlocking.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gl/window_context.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/orientation.h"

struct SDL_Window;
typedef void* SDL_GLContext;
union SDL_Event;

namespace velk::platform::ui {

class Screen;
class Window;

// Starts SDL's video (once); false, with a log line, when there is no display.
bool initSdlVideo();
// The screens the app shows on: the device's own screen of that size, and one external screen per
// further SDL display with its display modes (each size once, in SDL's order, widest first). With
// no display, the device's screen alone.
std::vector<std::shared_ptr<Screen>> screensFromSdl(Size device);
// Reads SDL's displays again (the window host does so when a display comes or goes): the device's
// own screen stays, the external screens are those SDL lists now.
void refreshExternalScreens();

class SdlWindowHost : public gl::WindowContext {
 public:
  // Opens a window showing the view tree of `window` (not owned); null, with a log line, when
  // there is no display or no OpenGL ES 2.0 context.
  static std::unique_ptr<SdlWindowHost> open(Window* window, const std::string& title);
  ~SdlWindowHost() override;

  // The external screen's window (not owned; null: none).
  void setExternalWindow(Window* window) { external_ = window; }
  // Whether the second SDL window is open and shown, and its pixels as last shown.
  bool isExternalShown() const;
  std::shared_ptr<Bitmap> captureExternal();
  // SDL's id of the second window (0 while it was never opened).
  uint32_t externalWindowId() const;

  // One frame; false once the user has closed the window.
  bool frame();
  // Frames until the window is closed (about 60 a second).
  void run();
  // The window's pixels (video and UI) as last presented.
  std::shared_ptr<Bitmap> capture();
  bool screenshot(const std::string& path);

  // Input as SDL delivers it, in window pixels (also used by tests).
  void handleEvent(const SDL_Event& event);
  // Turns the interface a quarter (clockwise or back) when the top controller allows it.
  void rotate(bool clockwise);

  // gl::WindowContext
  bool makeCurrent() override;
  void releaseCurrent() override;
  std::unique_ptr<gl::NativeContext> createSharedContext() override;
  void presentTexture(uint32_t texture, int width, int height) override;
  void drawableSize(int* width, int* height) override;

 private:
  SdlWindowHost() = default;
  bool initGl();
  void paint();
  void composite();
  Point toDevice(float x, float y) const;
  void fitWindowToInterface();

  void showExternal();
  // The renderer's latest texture as an image (row 0 at the top); null without one.
  std::shared_ptr<Image> readVideoTexture();
  bool isMainWindowEvent(const SDL_Event& event) const;

  Window* window_ = nullptr;
  SDL_Window* sdl_ = nullptr;
  Window* external_ = nullptr;
  SDL_Window* external_sdl_ = nullptr;
  bool focus_lost_ = false;  // the main window lost the focus during this frame's events
  SDL_GLContext gl_ = nullptr;
  bool closed_ = false;
  InterfaceOrientation shown_orientation_ = kOrientationPortrait;

  // GL objects, used under the GL lock.
  uint32_t program_ = 0;
  uint32_t ui_texture_ = 0;
  uint32_t read_framebuffer_ = 0;  // reads the video texture back for the external window
  int pos_attr_ = -1, uv_attr_ = -1, swizzle_uniform_ = -1, sampler_uniform_ = -1;

  std::mutex mutex_;  // guards video_*, drawable_*
  uint32_t video_texture_ = 0;
  int video_width_ = 0, video_height_ = 0;
  int drawable_width_ = 0, drawable_height_ = 0;

  std::shared_ptr<Bitmap> ui_;
  std::shared_ptr<Bitmap> captured_;
  bool capture_next_ = false;

  // The finger (left mouse button).
  bool finger_down_ = false;
  int tap_count_ = 0;
  int64_t last_press_ms_ = -100000;
  Point last_press_;
  bool idle_disabled_ = false;
  bool audio_events_ = false;  // SDL's audio was started for device events
};

}  // namespace velk::platform::ui
