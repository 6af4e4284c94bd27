// The desktop window host with the external screen's window: a second SDL window that opens on
// the screen's display while the window is shown, shows its tree, and closes when it hides. Runs
// on a private Xvfb display; skipped without Xvfb.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <SDL.h>

#include <mutex>

#include "platform/audio/audio_session.h"
#include "platform/gl/gl_lock.h"
#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/sdl_window.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "support/xvfb.h"

namespace velk::platform::ui {
namespace {

const test::Xvfb& server() {
  static test::Xvfb xvfb("1280x1024x24");
  return xvfb;
}

void pushWindowEvent(Uint32 window_id, SDL_WindowEventID what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window_id;
  e.window.event = static_cast<Uint8>(what);
  SDL_PushEvent(&e);
}

// A 640 x 480 screen beside the device's, and a hidden blue window on it.
std::shared_ptr<Window> externalWindowOn(const std::shared_ptr<Screen>& tv) {
  Screen::setScreens({Screen::screens()[0], tv});
  auto external = std::make_shared<Window>(Rect(0, 0, 640, 480));
  external->setScreen(tv.get());
  external->setBackgroundColor(Color(0, 0, 1));
  external->setHidden(true);
  return external;
}

TEST(ExternalWindow, ShownInASecondSdlWindowWhileVisible) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  testing::UiHarness h;
  auto tv = std::make_shared<Screen>(Size{640, 480});
  auto external = externalWindowOn(tv);
  auto picture = std::make_shared<View>(Rect(0, 0, 320, 240));
  picture->setBackgroundColor(Color(1, 0, 0));
  external->addSubview(picture);
  h.window().setBackgroundColor(Color::white(1));
  h.show(std::make_shared<ViewController>());

  auto host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  host->setExternalWindow(external.get());
  ASSERT_TRUE(host->frame());
  EXPECT_FALSE(host->isExternalShown());

  external->setHidden(false);
  ASSERT_TRUE(host->frame());
  ASSERT_TRUE(host->isExternalShown());
  auto shot = host->captureExternal();
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->width, 640);
  EXPECT_EQ(shot->height, 480);
  const Color red = shot->colorAt(100, 100), blue = shot->colorAt(500, 400);
  EXPECT_GT(red.r, 0.9f);
  EXPECT_LT(red.b, 0.1f);
  EXPECT_GT(blue.b, 0.9f);
  EXPECT_LT(blue.r, 0.1f);

  // Closing or leaving the external screen's window does not end or pause the app.
  struct Calls : ApplicationDelegate {
    int resigned = 0;
    void applicationWillResignActive() override { ++resigned; }
  } calls;
  h.app().setDelegate(&calls);
  pushWindowEvent(host->externalWindowId(), SDL_WINDOWEVENT_CLOSE);
  pushWindowEvent(0, SDL_WINDOWEVENT_FOCUS_LOST);
  pushWindowEvent(host->externalWindowId(), SDL_WINDOWEVENT_FOCUS_GAINED);
  ASSERT_TRUE(host->frame());
  EXPECT_EQ(calls.resigned, 0);
  h.app().setDelegate(nullptr);

  external->setHidden(true);
  ASSERT_TRUE(host->frame());
  EXPECT_FALSE(host->isExternalShown());
}

bool isRed(const Color& c) { return c.r > 0.9f && c.g < 0.1f && c.b < 0.1f; }

// The view that shows the window's video, moved into the external screen's window, shows the
// renderer's picture there (and the main window none); moved back, the main window shows it again.
TEST(ExternalWindow, TheVideoFollowsItsViewThereAndBack) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  testing::UiHarness h;
  h.app().setStatusBarHidden(true);
  auto tv = std::make_shared<Screen>(Size{640, 480});
  auto external = externalWindowOn(tv);
  auto vc = std::make_shared<ViewController>();
  h.show(vc);
  h.window().setBackgroundColor(Color::clear());
  vc->view().setBackgroundColor(Color::clear());
  auto video = std::make_shared<View>(h.window().bounds());
  video->setBackgroundColor(Color::clear());
  video->setShowsWindowVideo(true);
  vc->view().addSubview(video);

  auto host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  host->setExternalWindow(external.get());
  // A red picture of 64 x 48 as the renderer would hand it over.
  GLuint texture = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(gl::glLock());
    ASSERT_TRUE(host->makeCurrent());
    std::vector<uint8_t> red(64 * 48 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 48, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    glFinish();
    host->releaseCurrent();
  }
  host->presentTexture(texture, 64, 48);

  ASSERT_TRUE(host->frame());
  auto main_shot = host->capture();
  ASSERT_NE(main_shot, nullptr);
  EXPECT_TRUE(isRed(main_shot->colorAt(main_shot->width / 2, main_shot->height / 2)));

  // Moved out, as the app delegate hands a picture to the external screen.
  external->addSubview(video);
  video->setFrame(Rect(100, 100, 320, 240));
  external->setHidden(false);
  ASSERT_TRUE(host->frame());
  auto tv_shot = host->captureExternal();
  ASSERT_NE(tv_shot, nullptr);
  EXPECT_TRUE(isRed(tv_shot->colorAt(110, 110)));
  EXPECT_TRUE(isRed(tv_shot->colorAt(410, 330)));
  EXPECT_GT(tv_shot->colorAt(50, 50).b, 0.9f);    // the external window around it
  EXPECT_GT(tv_shot->colorAt(430, 350).b, 0.9f);
  main_shot = host->capture();
  EXPECT_FALSE(isRed(main_shot->colorAt(main_shot->width / 2, main_shot->height / 2)));

  // And back.
  vc->view().addSubview(video);
  video->setFrame(h.window().bounds());
  external->setHidden(true);
  ASSERT_TRUE(host->frame());
  EXPECT_FALSE(host->isExternalShown());
  main_shot = host->capture();
  EXPECT_TRUE(isRed(main_shot->colorAt(main_shot->width / 2, main_shot->height / 2)));

  std::lock_guard<std::recursive_mutex> lock(gl::glLock());
  if (host->makeCurrent()) {
    glDeleteTextures(1, &texture);
    host->releaseCurrent();
  }
}

TEST(WindowHost, ADisplayThatComesOrGoesIsReadAgain) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  testing::UiHarness h;
  Screen* device = &Screen::main();
  auto gone = std::make_shared<Screen>(Size{1280, 720});
  Screen::setScreens({Screen::screens()[0], gone});
  auto host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  SDL_Event e{};
  e.type = SDL_DISPLAYEVENT;
  e.display.event = SDL_DISPLAYEVENT_DISCONNECTED;
  e.display.display = 1;
  SDL_PushEvent(&e);
  ASSERT_TRUE(host->frame());
  // Xvfb has one display: the device's screen, the same object, and no external screen.
  ASSERT_EQ(Screen::screens().size(), 1u);
  EXPECT_EQ(&Screen::main(), device);
}

struct RemoteScreen : ViewController {
  std::vector<int> events;
  void remoteControlReceived(const RemoteControlEvent& e) override { events.push_back(e.subtype); }
};

int g_unavailable = 0;
void countUnavailable(void*, uint32_t, uint32_t, const void* data) {
  const auto& dict = *static_cast<const audio::RouteChangeDictionary*>(data);
  if (dict.at(audio::kAudioSession_AudioRouteChangeKey_Reason) == audio::kAudioSessionRouteChangeReason_OldDeviceUnavailable)
    ++g_unavailable;
}

TEST(WindowHost, MediaKeysAndLostOutputDevicesReachTheApp) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  testing::UiHarness h;
  auto screen = std::make_shared<RemoteScreen>();
  h.show(screen);
  h.app().beginReceivingRemoteControlEvents();
  audio::AudioSession& session = audio::AudioSession::shared();
  session.resetForTesting();
  ASSERT_EQ(session.initialize(nullptr, nullptr), 0);
  session.addPropertyListener(audio::kAudioSessionProperty_AudioRouteChange, &countUnavailable, nullptr);
  g_unavailable = 0;
  auto host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_AUDIOPLAY;
  SDL_PushEvent(&e);
  e.key.keysym.sym = SDLK_AUDIONEXT;
  SDL_PushEvent(&e);
  SDL_Event lost{};
  lost.type = SDL_AUDIODEVICEREMOVED;
  lost.adevice.which = 1;
  SDL_PushEvent(&lost);
  ASSERT_TRUE(host->frame());
  EXPECT_EQ(screen->events, (std::vector<int>{kRemoteControlTogglePlayPause, kRemoteControlNextTrack}));
  EXPECT_EQ(g_unavailable, 1);
  session.resetForTesting();
}

// The mouse as a finger: two quick presses make a double tap, but a press after a drag is a
// first tap again, and the drag itself is no tap at its release.
TEST(WindowHost, APressAfterADragIsAFirstTap) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  testing::UiHarness h;
  h.app().setStatusBarHidden(true);
  struct Recorder : View {
    using View::View;
    std::vector<int> began, ended;
    void touchesBegan(const Touch& t) override { began.push_back(t.tapCount); }
    void touchesEnded(const Touch& t) override { ended.push_back(t.tapCount); }
  };
  auto vc = std::make_shared<ViewController>();
  auto recorder = std::make_shared<Recorder>(Rect(0, 0, 320, 480));
  vc->view().addSubview(recorder);
  h.show(vc);
  auto host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  auto mouse = [&](Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x, e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x, e.button.y = y;
    }
    host->handleEvent(e);
  };
  mouse(SDL_MOUSEBUTTONDOWN, 100, 200);
  mouse(SDL_MOUSEBUTTONUP, 100, 200);
  mouse(SDL_MOUSEBUTTONDOWN, 100, 200);  // within the double-tap time and distance
  mouse(SDL_MOUSEMOTION, 160, 200);
  mouse(SDL_MOUSEBUTTONUP, 160, 200);
  mouse(SDL_MOUSEBUTTONDOWN, 100, 200);  // as quick and as close again, but after a drag
  mouse(SDL_MOUSEBUTTONUP, 100, 200);
  EXPECT_EQ(recorder->began, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(recorder->ended, (std::vector<int>{1, 0, 1}));
}

TEST(WindowHost, FocusAndMinimiseRelayTheLifecycle) {
  if (!server().useForSdl()) GTEST_SKIP() << "Xvfb is not available";
  testing::UiHarness h;
  struct Calls : ApplicationDelegate {
    std::vector<std::string> log;
    void applicationWillResignActive() override { log.push_back("resign"); }
    void applicationDidBecomeActive() override { log.push_back("active"); }
  } calls;
  h.app().setDelegate(&calls);
  h.show(std::make_shared<ViewController>());
  auto host = SdlWindowHost::open(&h.window(), "VelkPlayer test");
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->frame());
  calls.log.clear();
  pushWindowEvent(0, SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_TRUE(host->frame());
  pushWindowEvent(0, SDL_WINDOWEVENT_FOCUS_GAINED);
  ASSERT_TRUE(host->frame());
  pushWindowEvent(0, SDL_WINDOWEVENT_MINIMIZED);
  pushWindowEvent(0, SDL_WINDOWEVENT_RESTORED);
  ASSERT_TRUE(host->frame());
  EXPECT_EQ(calls.log, (std::vector<std::string>{"resign", "active", "resign", "active"}));
  h.app().setDelegate(nullptr);
}

}  // namespace
}  // namespace velk::platform::ui
