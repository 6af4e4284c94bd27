// The application: lifecycle, windows and the key window, the status bar, the idle timer, the
// interaction-ignoring counter, opened URLs, remote-control events, typed text for the first
// responder, and the system sounds played (recorded).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/orientation.h"
#include "platform/ui/touch.h"

namespace velk::platform::ui {

class Window;

// A screen transition or a table's row update, as the app asked for it (for tests to read back).
struct Transition {
  enum class Kind { Present, Dismiss, Push, Pop, DeleteRows };
  Kind kind = Kind::Present;
  const void* subject = nullptr;  // the controller presented, dismissed, pushed or popped; the table
  std::string name;               // the subject's class name
  bool animated = false;
  int row_animation = -1;         // DeleteRows: the RowAnimation asked for
};

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual bool applicationDidFinishLaunching() { return true; }
  virtual void applicationWillResignActive() {}
  virtual void applicationDidBecomeActive() {}
  virtual void applicationWillTerminate() {}
  virtual bool applicationOpenURL(const std::string& /*url*/) { return false; }
};

enum StatusBarStyle { kStatusBarStyleDefault = 0, kStatusBarStyleBlackOpaque = 1, kStatusBarStyleBlackTranslucent = 2 };

enum class ApplicationState { Active, Inactive };

class Application {
 public:
  static constexpr float kStatusBarHeight = 20;
  // The orientations the interface takes, on every device and whatever a screen allows: portrait
  // and both landscapes, never upside down. The video picture is composited upright or a quarter
  // turned, so an interface turned upside down would leave the controls and the touches the
  // other way up from the picture under them.
  static constexpr unsigned kSupportedInterfaceOrientations = kOrientationMaskAllButUpsideDown;

  // The installed application, else a process-wide one.
  static Application& shared();
  static void setShared(Application* app);

  ApplicationDelegate* delegate() const { return delegate_; }
  void setDelegate(ApplicationDelegate* d) { delegate_ = d; }

  // ---- lifecycle (the window host and tests drive these) ----
  bool launch();
  void resignActive();
  void becomeActive();
  void terminate();
  ApplicationState state() const { return state_; }
  // A URL the app is opened with (handed to the delegate).
  bool handleOpenURL(const std::string& url);

  // ---- windows ----
  const std::vector<Window*>& windows() const { return windows_; }
  Window* keyWindow() const { return key_window_; }
  void registerWindow(Window* w);
  void unregisterWindow(Window* w);
  void setKeyWindow(Window* w);

  // ---- status bar ----
  bool isStatusBarHidden() const { return status_hidden_; }
  void setStatusBarHidden(bool hidden, bool animated = false);
  int statusBarStyle() const { return status_style_; }
  void setStatusBarStyle(int style, bool /*animated*/ = false) { status_style_ = style; }
  InterfaceOrientation statusBarOrientation() const { return status_orientation_; }
  void setStatusBarOrientation(InterfaceOrientation o, bool animated = false);
  // 20 while shown, 0 while hidden.
  float statusBarHeight() const { return status_hidden_ ? 0 : kStatusBarHeight; }

  // ---- idle timer (screen sleep) ----
  bool isIdleTimerDisabled() const { return idle_disabled_; }
  void setIdleTimerDisabled(bool disabled) { idle_disabled_ = disabled; }

  // ---- touches ----
  void beginIgnoringInteractionEvents() { ++ignoring_; }
  void endIgnoringInteractionEvents() {
    if (ignoring_ > 0) --ignoring_;
  }
  bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

  // ---- URLs ----
  // Records the URL and hands it to the URL handler (the app opens a browser); true when handled
  // or recorded.
  bool openURL(const std::string& url);
  const std::vector<std::string>& openedURLs() const { return opened_; }
  void setURLHandler(std::function<bool(const std::string&)> h) { url_handler_ = std::move(h); }

  // ---- remote control ----
  void beginReceivingRemoteControlEvents() { remote_ = true; }
  void endReceivingRemoteControlEvents() { remote_ = false; }
  bool isReceivingRemoteControlEvents() const { return remote_; }
  // Sends an event to the first responder (or the key window's top controller, or the first
  // window's that has one) once receiving has begun; false when nobody got it.
  bool sendRemoteControlEvent(int subtype);

  // ---- keyboard ----
  // Typing for the first responder; false when it takes no text or while interaction events
  // are ignored (the keys are dropped).
  bool insertText(const std::string& text);
  bool deleteBackward();
  bool pressReturn();

  // ---- transitions (recorded) ----
  void recordTransition(Transition t) { transitions_.push_back(std::move(t)); }
  const std::vector<Transition>& transitions() const { return transitions_; }
  void clearTransitions() { transitions_.clear(); }

  // ---- system sounds ----
  void playSystemSound(uint32_t sound_id) { sounds_.push_back(sound_id); }
  const std::vector<uint32_t>& playedSystemSounds() const { return sounds_; }

 private:
  ApplicationDelegate* delegate_ = nullptr;
  ApplicationState state_ = ApplicationState::Active;
  std::vector<Window*> windows_;
  Window* key_window_ = nullptr;
  bool status_hidden_ = false;
  int status_style_ = kStatusBarStyleDefault;
  InterfaceOrientation status_orientation_ = kOrientationPortrait;
  bool idle_disabled_ = false;
  int ignoring_ = 0;
  std::vector<std::string> opened_;
  std::function<bool(const std::string&)> url_handler_;
  bool remote_ = false;
  std::vector<uint32_t> sounds_;
  std::vector<Transition> transitions_;
};

// The vibrate sound of the platform's system sounds.
constexpr uint32_t kSystemSoundVibrate = 4095;

}  // namespace velk::platform::ui
