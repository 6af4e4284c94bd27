/*
 * Hosts the app's main window in an SDL window with an OpenGL ES 2.0 context, plus an optional
 * software-drawn SDL window for the external screen. Each frame() handles every pending SDL event,
 * runs the main loop once, syncs the screen saver, text input and window size with the app's
 * state, then paints the UI into a Cairo bitmap and composites it in GL over the video texture
 * that the renderer's thread posts through presentTexture. The fields shared with that thread are
 * guarded by mutex_. Every GL call runs under gl::glLock with this window's context made current
 * and released afterwards, so the renderer's shared contexts can use GL in between.
 */
#include "platform/ui/sdl_window.h"

#include <GLES2/gl2.h>
#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/audio/output_queue.h"
#include "platform/core/clock.h"
#include "platform/core/leak_check.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/gl/context.h"
#include "platform/gl/gl_lock.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/painter.h"
#include "platform/ui/render.h"
#include "platform/ui/screen.h"
#include "platform/ui/screenshot_path.h"
#include "platform/ui/sdl_events.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

namespace {

// Two presses count as a double tap only if the second comes within this many milliseconds of the
// first and within kDoubleTapDistance points of it.
constexpr int64_t kDoubleTapMs = 350;
constexpr float kDoubleTapDistance = 20;

// Draws one textured quad; both the video layer and the UI layer use this program, and u_swizzle
// chooses whether channels are reordered (0 for the video, 1 for the UI).
const char* kVertexShader = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
varying vec2 v_uv;
void main() {
  gl_Position = vec4(a_pos, 0.0, 1.0);
  v_uv = a_uv;
}
)";

// The UI layer is Cairo's premultiplied BGRA read as RGBA: swizzled back here.
const char* kFragmentShader = R"(
precision mediump float;
varying vec2 v_uv;
uniform sampler2D u_tex;
uniform float u_swizzle;
void main() {
  vec4 c = texture2D(u_tex, v_uv);
  gl_FragColor = mix(c, c.bgra, u_swizzle);
}
)";

// Returns 0 if compilation fails, after logging the driver's message and deleting the shader;
// initGl checks for 0.
GLuint compile(GLenum type, const char* src) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {0};
    glGetShaderInfoLog(s, sizeof(log), nullptr, log);
    logf("window: shader does not compile: %s", log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// A context in the window's share group, for the renderer's thread.
class SdlSharedContext : public gl::NativeContext {
 public:
  // Takes ownership of the context: the destructor deletes it, so each shared context lives
  // exactly as long as this object.
  SdlSharedContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
  ~SdlSharedContext() override { SDL_GL_DeleteContext(context_); }
  bool makeCurrent() override {
    // SDL keeps the current context in per-thread storage that it never frees on threads it did
    // not start (the engine's display thread).
    IgnoreSystemLeaks ignore;
    return SDL_GL_MakeCurrent(window_, context_) == 0;
  }
  // Unbinds the context from the calling thread only; the context itself stays alive.
  void releaseCurrent() override { SDL_GL_MakeCurrent(window_, nullptr); }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
};

// Portrait turned clockwise gives landscape left ((0 + 1) % 4); turned anticlockwise it gives
// landscape right ((0 + 3) % 4). An orientation not found in the table leaves i at 4, which wraps
// to landscape left or portrait.
InterfaceOrientation turned(InterfaceOrientation o, bool clockwise) {
  // Clockwise order of the interface as the device turns: portrait, landscape left, upside down,
  // landscape right.
  static const InterfaceOrientation order[4] = {kOrientationPortrait, kOrientationLandscapeLeft,
                                                kOrientationPortraitUpsideDown, kOrientationLandscapeRight};
  int i = 0;
  while (i < 4 && order[i] != o) ++i;
  return order[(i + (clockwise ? 1 : 3)) % 4];
}

// RGBA rows as glReadPixels gives them (row 0 at the bottom) as an opaque bitmap, top row first.
std::shared_ptr<Bitmap> bitmapFromGlRows(const std::vector<uint8_t>& rgba, int width, int height) {
  // The source rows are packed tightly (width * 4 bytes each, because the readers set a pack
  // alignment of 1), but each destination row starts at the bitmap's stride.
  auto bmp = std::make_shared<Bitmap>(width, height);
  for (int y = 0; y < height; ++y) {
    // Flips the image vertically: with a height of 480, output row 0 comes from source row 479.
    const uint8_t* src = rgba.data() + static_cast<size_t>(height - 1 - y) * width * 4;
    uint8_t* dst = bmp->pixels.data() + static_cast<size_t>(y) * bmp->stride;
    for (int x = 0; x < width; ++x) {
      // Alpha is forced to 0xff and R, G and B are packed into one 32-bit word as A, R, G, B from
      // the high byte down, which is Cairo's ARGB32 layout in native byte order.
      uint32_t v = 0xff000000u | (uint32_t(src[4 * x]) << 16) | (uint32_t(src[4 * x + 1]) << 8) | src[4 * x + 2];
      std::memcpy(dst + 4 * x, &v, 4);
    }
  }
  return bmp;
}

}  // namespace

bool initSdlVideo() {
  // Calling it again is harmless: once the video subsystem is running, nothing is set up a second
  // time.
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  IgnoreSystemLeaks ignore;
  // Hints take effect only if they are set before the subsystem starts, which is why they come
  // first.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    logf("window: no display: %s", SDL_GetError());
    return false;
  }
  return true;
}

std::vector<std::shared_ptr<Screen>> screensFromSdl(Size device) {
  // The device's screen goes in before SDL is touched, so the list is never empty, even when there
  // is no display.
  std::vector<std::shared_ptr<Screen>> screens{std::make_shared<Screen>(device)};
  if (!initSdlVideo()) return screens;
  const int displays = SDL_GetNumVideoDisplays();
  // The first display shows the device's own screen; every further one is an external screen.
  for (int d = 1; d < displays; ++d) {
    SDL_DisplayMode current{};
    // A display whose current mode cannot be read is skipped, so it gets no entry in the list.
    if (SDL_GetCurrentDisplayMode(d, &current) != 0) continue;
    // An external screen starts at the size of its display's current mode, at scale 1.
    auto screen = std::make_shared<Screen>(Size{static_cast<float>(current.w), static_cast<float>(current.h)});
    std::vector<ScreenMode> modes;
    const int count = SDL_GetNumDisplayModes(d);
    for (int m = 0; m < count; ++m) {
      SDL_DisplayMode mode{};
      if (SDL_GetDisplayMode(d, m, &mode) != 0) continue;
      const ScreenMode sm{Size{static_cast<float>(mode.w), static_cast<float>(mode.h)}};
      // SDL lists a size once per refresh rate and pixel format: each size once, in SDL's order.
      if (std::find(modes.begin(), modes.end(), sm) == modes.end()) modes.push_back(sm);
    }
    screen->setAvailableModes(std::move(modes));
    screens.push_back(std::move(screen));
  }
  return screens;
}

void refreshExternalScreens() {
  // Outlives each call: screens taken out of the list stay alive here for as long as the program
  // runs.
  static std::vector<std::shared_ptr<Screen>> retired;  // windows may still point at them
  const auto& now = Screen::screens();
  // Rebuilds the list from SDL but keeps the existing device screen, so anything that holds a
  // pointer to it stays valid.
  std::vector<std::shared_ptr<Screen>> fresh = screensFromSdl(now[0]->bounds().size);
  fresh[0] = now[0];  // the device's own screen stays the same object
  for (size_t i = 1; i < now.size(); ++i) retired.push_back(now[i]);
  Screen::setScreens(std::move(fresh));
}

// Returns null on every failure; a host that was already created is destroyed on the way out, and
// its destructor frees whatever it had opened.
std::unique_ptr<SdlWindowHost> SdlWindowHost::open(Window* window, const std::string& title) {
  if (!window) return nullptr;
  IgnoreSystemLeaks ignore;
  if (!initSdlVideo()) return nullptr;
  // The GL attributes must be set before SDL_CreateWindow and SDL_GL_CreateContext, because SDL
  // reads them then.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);

  std::unique_ptr<SdlWindowHost> host(new SdlWindowHost());
  host->window_ = window;
  const Rect b = window->bounds();
  // The window opens at the portrait size of the window's bounds; fitWindowToInterface below swaps
  // width and height if the interface is in landscape.
  host->sdl_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                static_cast<int>(b.width()), static_cast<int>(b.height()), SDL_WINDOW_OPENGL);
  if (!host->sdl_) {
    logf("window: cannot open: %s", SDL_GetError());
    return nullptr;
  }
  // Held through context creation and initGl, so no other thread issues GL calls while the context
  // is being set up.
  std::lock_guard<std::recursive_mutex> lock(gl::glLock());
  host->gl_ = SDL_GL_CreateContext(host->sdl_);
  if (!host->gl_) {
    logf("window: no OpenGL ES 2.0 context: %s", SDL_GetError());
    return nullptr;
  }
  bool ok = host->initGl();
  // The context is released even after a failure, so it is not left current on this thread while
  // the host is destroyed.
  host->releaseCurrent();
  if (!ok) return nullptr;
  // Text input stays off until frame() finds a text input as the first responder.
  SDL_StopTextInput();
  host->fitWindowToInterface();
  // Output devices that come and go become audio route changes while SDL's audio runs; the app
  // plays through SDL, so its audio is started here, and the devices present at start are no change.
  if (audio::defaultOutputConfig().backend == audio::Backend::Sdl && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    host->audio_events_ = true;
    SDL_PumpEvents();
    // Drops the "added" events SDL raises for the devices already present when audio starts, so
    // they do not turn into route changes.
    SDL_FlushEvent(SDL_AUDIODEVICEADDED);
  }
  return host;
}

SdlWindowHost::~SdlWindowHost() {
  // The renderer's contexts share this window's: they go first, while the window can take them
  // back; a thread that still draws through one draws nothing.
  gl::releaseWindowContexts(this);
  // GL objects can be deleted only while the context is current; if making it current fails they
  // are left alone, and the context is then deleted anyway.
  if (gl_) {
    std::lock_guard<std::recursive_mutex> lock(gl::glLock());
    if (makeCurrent()) {
      if (ui_texture_) glDeleteTextures(1, &ui_texture_);
      if (read_framebuffer_) glDeleteFramebuffers(1, &read_framebuffer_);
      if (program_) glDeleteProgram(program_);
      releaseCurrent();
    }
    SDL_GL_DeleteContext(gl_);
  }
  if (sdl_) SDL_DestroyWindow(sdl_);
  if (external_sdl_) SDL_DestroyWindow(external_sdl_);
  // The screen saver is turned back on only if this host turned it off, and audio is stopped only
  // if this host started it.
  if (idle_disabled_) SDL_EnableScreenSaver();
  if (audio_events_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlWindowHost::initGl() {
  if (SDL_GL_MakeCurrent(sdl_, gl_) != 0) {
    logf("window: cannot make the context current: %s", SDL_GetError());
    return false;
  }
  // An interval of 1 ties buffer swaps to the display's refresh, which paces composite().
  SDL_GL_SetSwapInterval(1);
  GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!vs || !fs) return false;
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  // The shaders can be deleted once they are attached: the program keeps them for as long as it
  // needs them.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) {
    logf("window: compositor program does not link");
    return false;
  }
  pos_attr_ = glGetAttribLocation(program_, "a_pos");
  uv_attr_ = glGetAttribLocation(program_, "a_uv");
  swizzle_uniform_ = glGetUniformLocation(program_, "u_swizzle");
  sampler_uniform_ = glGetUniformLocation(program_, "u_tex");
  glGenTextures(1, &ui_texture_);
  glBindTexture(GL_TEXTURE_2D, ui_texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Fails if any earlier GL call in this setup left an error behind.
  return glGetError() == GL_NO_ERROR;
}

// False when either the window or the context is missing, so callers skip their GL work.
bool SdlWindowHost::makeCurrent() { return sdl_ && gl_ && SDL_GL_MakeCurrent(sdl_, gl_) == 0; }

void SdlWindowHost::releaseCurrent() {
  if (sdl_) SDL_GL_MakeCurrent(sdl_, nullptr);
}

// Needs the window's context to be current, because SDL shares objects with whichever context is
// current when the new one is created.
std::unique_ptr<gl::NativeContext> SdlWindowHost::createSharedContext() {
  IgnoreSystemLeaks ignore;
  std::lock_guard<std::recursive_mutex> lock(gl::glLock());
  if (!makeCurrent()) return nullptr;
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext shared = SDL_GL_CreateContext(sdl_);
  // Reset straight away, so that contexts created later are not shared by accident.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  releaseCurrent();
  if (!shared) {
    logf("window: no shared OpenGL ES context: %s", SDL_GetError());
    return nullptr;
  }
  return std::make_unique<SdlSharedContext>(sdl_, shared);
}

// Called from the renderer's thread: it only records the texture id and size under mutex_;
// composite() and readVideoTexture() read them on the main thread.
void SdlWindowHost::presentTexture(uint32_t texture, int width, int height) {
  std::lock_guard<std::mutex> lock(mutex_);
  video_texture_ = texture;
  video_width_ = width;
  video_height_ = height;
}

// Either pointer may be null; the values are the ones fitWindowToInterface stored last.
void SdlWindowHost::drawableSize(int* width, int* height) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (width) *width = drawable_width_;
  if (height) *height = drawable_height_;
}

void SdlWindowHost::fitWindowToInterface() {
  const Size ws = window_->bounds().size;
  shown_orientation_ = window_->interfaceOrientation();
  const bool land = isLandscape(shown_orientation_);
  // With window bounds of 320 x 480, landscape gives an SDL window 480 wide and 320 high, and
  // portrait gives 320 x 480.
  const int w = static_cast<int>(land ? ws.height : ws.width), h = static_cast<int>(land ? ws.width : ws.height);
  int cw = 0, ch = 0;
  SDL_GetWindowSize(sdl_, &cw, &ch);
  if (cw != w || ch != h) SDL_SetWindowSize(sdl_, w, h);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
  // A drawable size reported as zero falls back to the window size, so the viewport is never
  // empty.
  if (dw <= 0 || dh <= 0) dw = w, dh = h;
  std::lock_guard<std::mutex> lock(mutex_);
  drawable_width_ = dw;
  drawable_height_ = dh;
}

Point SdlWindowHost::toDevice(float x, float y) const {
  // Window pixels to the device's portrait coordinates (the inverse of the upright painting).
  int cw = 0, ch = 0;
  SDL_GetWindowSize(sdl_, &cw, &ch);
  const Size ws = window_->bounds().size;
  const float a = orientationAngle(shown_orientation_);
  const float dx = x - cw / 2.0f, dy = y - ch / 2.0f;
  const float c = std::cos(a), s = std::sin(a);
  // Rotates about the window's centre by the shown orientation's angle and moves the result to the
  // bounds' centre; when the angle is 0 and the window has the bounds' size, (x, y) comes back
  // unchanged.
  return Point{ws.width / 2 + dx * c - dy * s, ws.height / 2 + dx * s + dy * c};
}

void SdlWindowHost::rotate(bool clockwise) {
  // The device turns from where it is, whether or not the interface followed its last turn (a
  // screen may hold the interface still); the interface then follows when its screen allows.
  Device& device = Device::current();
  // Starts from the interface's orientation when the device's orientation maps to none.
  const InterfaceOrientation from =
      interfaceOrientationFor(device.orientation()).value_or(window_->interfaceOrientation());
  device.setOrientation(deviceOrientationFor(turned(from, clockwise)));
  // Asks the window to follow the device; the SDL window itself is resized in frame() once the
  // interface orientation has changed.
  window_->attemptRotationToDeviceOrientation();
}

// True for events that carry no window id (quit, display and audio events), so those are handled
// as the main window's.
bool SdlWindowHost::isMainWindowEvent(const SDL_Event& e) const {
  Uint32 id = 0;
  switch (e.type) {
    case SDL_WINDOWEVENT: id = e.window.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
    case SDL_MOUSEMOTION: id = e.motion.windowID; break;
    case SDL_MOUSEWHEEL: id = e.wheel.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = e.key.windowID; break;
    case SDL_TEXTINPUT: id = e.text.windowID; break;
    default: return true;
  }
  // Events pushed by tests carry no window; everything else names the window it happened in.
  return id == 0 || !external_sdl_ || id != SDL_GetWindowID(external_sdl_);
}

void SdlWindowHost::handleEvent(const SDL_Event& e) {
  Application& app = Application::shared();
  // Platform events are checked first, so F5 to F9 and the media keys never reach the key handling
  // below.
  const PlatformEvent platform_event = platformEventFromSdl(e);
  if (platform_event.kind != PlatformEvent::Kind::None) {
    // Media keys reach the app whichever of its windows has the focus; device changes are no
    // window's.
    deliverPlatformEvent(platform_event);
    return;
  }
  if (!isMainWindowEvent(e)) {
    // The external screen takes no input; keeping the focus there keeps the app active.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focus_lost_ = false;
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_DISPLAYEVENT:
      if (e.display.event == SDL_DISPLAYEVENT_CONNECTED || e.display.event == SDL_DISPLAYEVENT_DISCONNECTED)
        refreshExternalScreens();
      break;
    case SDL_WINDOWEVENT:
      // The app becomes inactive when the window is minimized, and active again when it is
      // restored or, if not minimized, when it regains focus.
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) app.resignActive();
      if (e.window.event == SDL_WINDOWEVENT_RESTORED) app.becomeActive();
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focus_lost_ = true;
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focus_lost_ = false;
        if (!(SDL_GetWindowFlags(sdl_) & SDL_WINDOW_MINIMIZED)) app.becomeActive();
      }
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        Point p = toDevice(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        const int64_t now = monotonic_ms();
        const float dx = p.x - last_press_.x, dy = p.y - last_press_.y;
        // Presses 200 ms and 10 points apart raise the count from 1 to 2, and a third such press
        // makes it 3; a press later than 350 ms or farther than 20 points starts again at 1.
        tap_count_ = (now - last_press_ms_ <= kDoubleTapMs && std::sqrt(dx * dx + dy * dy) <= kDoubleTapDistance)
                         ? tap_count_ + 1
                         : 1;
        last_press_ms_ = now;
        last_press_ = p;
        finger_down_ = true;
        // The left button stands in for one finger; the other buttons send no touches.
        window_->sendTouch(TouchPhase::Began, p, tap_count_);
      }
      break;
    case SDL_MOUSEMOTION:
      if (finger_down_) {
        const Point p = toDevice(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        // A drag is no tap: the next press starts counting taps again.
        if (std::hypot(p.x - last_press_.x, p.y - last_press_.y) > kTapSlop) tap_count_ = 0;
        window_->sendTouch(TouchPhase::Moved, p, tap_count_);
      }
      break;
    case SDL_MOUSEBUTTONUP:
      // A release without a matching press (the press happened outside the window, for example)
      // sends nothing.
      if (e.button.button == SDL_BUTTON_LEFT && finger_down_) {
        finger_down_ = false;
        window_->sendTouch(TouchPhase::Ended, toDevice(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), tap_count_);
      }
      break;
    case SDL_MOUSEWHEEL: {
      // The wheel scrolls the scroll view under the pointer.
      int x = 0, y = 0;
#if SDL_VERSION_ATLEAST(2, 26, 0)
      // Newer SDL versions carry the pointer position in the event itself; older ones read the
      // pointer's current position instead.
      x = e.wheel.mouseX, y = e.wheel.mouseY;
#else
      SDL_GetMouseState(&x, &y);
#endif
      window_->scrollWheel(toDevice(static_cast<float>(x), static_cast<float>(y)), wheelNotchesFromSdl(e));
      break;
    }
    case SDL_TEXTINPUT:
      app.insertText(e.text.text);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = e.key.keysym.sym;
      const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
      if (key == SDLK_BACKSPACE) app.deleteBackward();
      else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) app.pressReturn();
      else if (ctrl && key == SDLK_RIGHT) rotate(true);
      else if (ctrl && key == SDLK_LEFT) rotate(false);
      else if (key == SDLK_F12) {
        // The screenshot is taken straight away with capture(), which paints and composites one
        // extra frame.
        const std::string path = nextScreenshotPath(screenshotDir());
        if (screenshot(path)) logf("window: screenshot %s", path.c_str());
        else logf("window: screenshot %s not written", path.c_str());
      }
      break;
    }
    default:
      break;
  }
}

void SdlWindowHost::paint() {
  window_->layoutIfNeeded();
  RenderOptions options;
  options.now_ms = MainLoop::main().now();
  // The UI is painted already turned to the interface orientation, so the bitmap can be shown
  // without any rotation; toDevice turns positions back the other way.
  options.upright = true;
  ui_ = renderWindow(*window_, options);
}

void SdlWindowHost::composite() {
  // Nothing is drawn before the first paint().
  if (!ui_) return;
  IgnoreSystemLeaks ignore;  // the GL driver's own allocations
  std::lock_guard<std::recursive_mutex> lock(gl::glLock());
  if (!makeCurrent()) return;
  int dw, dh;
  drawableSize(&dw, &dh);
  glViewport(0, 0, dw, dh);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(program_);
  glUniform1i(sampler_uniform_, 0);
  glActiveTexture(GL_TEXTURE0);
  // A full-viewport quad in clip space, drawn as a triangle strip; the UI layer always uses it.
  const GLfloat pos[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glVertexAttribPointer(static_cast<GLuint>(pos_attr_), 2, GL_FLOAT, GL_FALSE, 0, pos);
  glEnableVertexAttribArray(static_cast<GLuint>(pos_attr_));
  glEnableVertexAttribArray(static_cast<GLuint>(uv_attr_));

  GLuint video;
  {
    std::lock_guard<std::mutex> l(mutex_);
    video = video_texture_;
  }
  // While the view that shows the video is on the external screen, the picture is drawn there.
  const bool video_external = external_ && !external_->isHidden() && findWindowVideoView(*external_);
  // The picture goes where its view lies, turned with it.
  Point corners[4];
  // The video is drawn only when there is a texture, its view is not on the external screen, the
  // view has corners on screen, and the id still names a texture.
  if (video && !video_external && uprightVideoCorners(*window_, corners) && glIsTexture(video)) {
    GLfloat quad[8];
    for (int i = 0; i < 4; ++i) {
      // The corners come as fractions of the window with y pointing down: corner (0, 0) becomes
      // clip (-1, 1), the top left, and (1, 1) becomes (1, -1).
      quad[2 * i] = corners[i].x * 2 - 1;
      quad[2 * i + 1] = 1 - corners[i].y * 2;
    }
    glVertexAttribPointer(static_cast<GLuint>(pos_attr_), 2, GL_FLOAT, GL_FALSE, 0, quad);
    // The renderer's texture holds the picture as GL draws it: row 0 at the bottom.
    const GLfloat uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glVertexAttribPointer(static_cast<GLuint>(uv_attr_), 2, GL_FLOAT, GL_FALSE, 0, uv);
    glBindTexture(GL_TEXTURE_2D, video);
    glUniform1f(swizzle_uniform_, 0);
    // The video is opaque and drawn without blending, with swizzle 0 because its texture is
    // already RGBA.
    glDisable(GL_BLEND);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Puts the full-viewport quad back for the UI layer.
    glVertexAttribPointer(static_cast<GLuint>(pos_attr_), 2, GL_FLOAT, GL_FALSE, 0, pos);
  }
  // The UI layer over it, premultiplied alpha; Cairo's row 0 is the top.
  const GLfloat uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  glVertexAttribPointer(static_cast<GLuint>(uv_attr_), 2, GL_FLOAT, GL_FALSE, 0, uv);
  glBindTexture(GL_TEXTURE_2D, ui_texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The UI bitmap is uploaded again on every frame.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ui_->width, ui_->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, ui_->pixels.data());
  glUniform1f(swizzle_uniform_, 1);
  glEnable(GL_BLEND);
  // The UI's colours are already multiplied by alpha, so the source is added unscaled over the
  // video.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisable(GL_BLEND);
  glDisableVertexAttribArray(static_cast<GLuint>(pos_attr_));
  glDisableVertexAttribArray(static_cast<GLuint>(uv_attr_));

  if (capture_next_) {
    capture_next_ = false;
    std::vector<uint8_t> rgba(static_cast<size_t>(dw) * dh * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The pixels are read from the back buffer before the swap, because after SDL_GL_SwapWindow
    // its contents are undefined.
    glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    captured_ = bitmapFromGlRows(rgba, dw, dh);
  }
  SDL_GL_SwapWindow(sdl_);
  // Releasing the context lets the renderer's threads and other GL users make theirs current.
  releaseCurrent();
}

bool SdlWindowHost::frame() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(e);
  // This is checked only after every pending event has been handled, so a focus move within the
  // app's own windows (see handleEvent) does not make it inactive.
  if (focus_lost_) {
    // The focus left the app's windows (not merely for the external screen's window).
    focus_lost_ = false;
    Application::shared().resignActive();
  }
  if (closed_) {
    Application::shared().terminate();
    return false;
  }
  // Runs the loop's ready work without waiting; run() does the waiting between frames.
  MainLoop::main().runOnce(0);
  Application& app = Application::shared();
  if (app.isIdleTimerDisabled() != idle_disabled_) {
    idle_disabled_ = app.isIdleTimerDisabled();
    if (idle_disabled_) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }
  // Text input is switched on only while the first responder takes typed text, and switched off as
  // soon as it does not.
  if (dynamic_cast<TextInput*>(Responder::firstResponder())) {
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
  } else if (SDL_IsTextInputActive()) {
    SDL_StopTextInput();
  }
  // The window is refitted only when the orientation has changed since the last fit.
  if (window_->interfaceOrientation() != shown_orientation_) fitWindowToInterface();
  // Painting comes before compositing, and the external screen comes last, after the main window
  // has been swapped.
  paint();
  composite();
  showExternal();
  return true;
}

void SdlWindowHost::showExternal() {
  // With no external window to show, or with it hidden, its SDL window is hidden but kept for
  // later.
  if (!external_ || external_->isHidden()) {
    if (external_sdl_ && (SDL_GetWindowFlags(external_sdl_) & SDL_WINDOW_SHOWN)) SDL_HideWindow(external_sdl_);
    return;
  }
  const Size size = external_->bounds().size;
  // The size is at least 1 x 1 in each direction, because SDL will not create an empty window.
  const int w = std::max(1, static_cast<int>(size.width)), h = std::max(1, static_cast<int>(size.height));
  // The display of the window's screen, where SDL has it.
  int display = 0;
  const auto& screens = Screen::screens();
  for (size_t i = 0; i < screens.size(); ++i)
    if (screens[i].get() == external_->screen()) display = static_cast<int>(i);
  // A screen not found in the list uses display 0, and an index past SDL's displays is clamped to
  // the last one.
  display = std::min(display, std::max(0, SDL_GetNumVideoDisplays() - 1));
  IgnoreSystemLeaks ignore;
  if (!external_sdl_) {
    // The window is opened without activating it, so the main window keeps the focus and its
    // input.
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
    external_sdl_ = SDL_CreateWindow("VelkPlayer external screen", SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                     SDL_WINDOWPOS_CENTERED_DISPLAY(display), w, h, 0);
    if (!external_sdl_) {
      logf("window: cannot open the external screen's window: %s", SDL_GetError());
      // Clearing the window pointer means later frames show nothing on the external screen until
      // it is set again.
      external_ = nullptr;
      return;
    }
  } else {
    int cw = 0, ch = 0;
    SDL_GetWindowSize(external_sdl_, &cw, &ch);
    if (cw != w || ch != h) SDL_SetWindowSize(external_sdl_, w, h);
    if (!(SDL_GetWindowFlags(external_sdl_) & SDL_WINDOW_SHOWN)) SDL_ShowWindow(external_sdl_);
  }
  RenderOptions options;
  options.now_ms = MainLoop::main().now();
  // The renderer's picture, when its view was moved here, painted in that view's place.
  std::shared_ptr<Image> video;
  // Reads the video back from GL only when the external window holds the view that shows the
  // video.
  if (findWindowVideoView(*external_)) video = readVideoTexture();
  options.window_video = video.get();
  std::shared_ptr<Bitmap> bmp = renderWindow(*external_, options);
  SDL_Surface* target = SDL_GetWindowSurface(external_sdl_);
  if (!target || bmp->width <= 0 || bmp->height <= 0) return;
  // Cairo's ARGB32 over an opaque black window: the premultiplied pixels are the colours shown.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(bmp->pixels.data(), bmp->width, bmp->height, 32, bmp->stride,
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (!src) return;
  // With blending off the bitmap's pixels are copied as they are; the black fill beforehand covers
  // any part of the surface the bitmap does not reach.
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  SDL_BlitSurface(src, nullptr, target, nullptr);
  SDL_FreeSurface(src);
  SDL_UpdateWindowSurface(external_sdl_);
}

std::shared_ptr<Image> SdlWindowHost::readVideoTexture() {
  GLuint video;
  int w, h;
  {
    std::lock_guard<std::mutex> l(mutex_);
    video = video_texture_;
    w = video_width_;
    h = video_height_;
  }
  // Returns null when there is no video, when the size is zero, when the id no longer names a
  // texture, or when the framebuffer cannot be read.
  if (!video || w <= 0 || h <= 0) return nullptr;
  IgnoreSystemLeaks ignore;
  std::lock_guard<std::recursive_mutex> lock(gl::glLock());
  if (!makeCurrent()) return nullptr;
  std::shared_ptr<Image> image;
  if (glIsTexture(video)) {
    // Made once and kept; the destructor deletes it.
    if (!read_framebuffer_) glGenFramebuffers(1, &read_framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, read_framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, video, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
      std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      image = std::make_shared<Image>(bitmapFromGlRows(rgba, w, h));
    }
    // Detached and unbound afterwards, so the renderer's texture does not stay attached to this
    // framebuffer.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  releaseCurrent();
  return image;
}

// Returns 0 when there is no external window.
uint32_t SdlWindowHost::externalWindowId() const { return external_sdl_ ? SDL_GetWindowID(external_sdl_) : 0; }

bool SdlWindowHost::isExternalShown() const {
  return external_sdl_ && (SDL_GetWindowFlags(external_sdl_) & SDL_WINDOW_SHOWN);
}

std::shared_ptr<Bitmap> SdlWindowHost::captureExternal() {
  if (!isExternalShown()) return nullptr;
  SDL_Surface* surface = SDL_GetWindowSurface(external_sdl_);
  if (!surface) return nullptr;
  // Converted to ARGB8888 so the rows can be copied as they are, whatever format the window
  // surface has.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return nullptr;
  auto bmp = std::make_shared<Bitmap>(argb->w, argb->h);
  SDL_LockSurface(argb);
  // Copies row by row, because the surface's pitch and the bitmap's stride may differ.
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(bmp->pixels.data() + static_cast<size_t>(y) * bmp->stride,
                static_cast<const uint8_t*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                static_cast<size_t>(argb->w) * 4);
  SDL_UnlockSurface(argb);
  SDL_FreeSurface(argb);
  return bmp;
}

void SdlWindowHost::run() {
  while (frame()) {
    // About 60 frames a second, running loop work while waiting.
    MainLoop::main().runOnce(16);
  }
}

std::shared_ptr<Bitmap> SdlWindowHost::capture() {
  paint();
  // The flag makes this composite read the finished frame back into captured_ before the swap.
  capture_next_ = true;
  composite();
  return captured_;
}

bool SdlWindowHost::screenshot(const std::string& path) {
  auto bmp = capture();
  // False if there was no picture or writing the PNG file failed.
  return bmp && bmp->writePNG(path);
}

}  // namespace velk::platform::ui
