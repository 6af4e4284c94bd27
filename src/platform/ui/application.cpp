/*
 * Holds the app-wide application state and passes lifecycle events, opened URLs, remote-control
 * events and typed keys to the delegate, a controller or the first responder. The window list is
 * made of raw pointers that windows register and unregister themselves. The key window is cleared
 * when it unregisters. Transitions and sounds are only recorded, so they can be read back.
 */
#include "platform/ui/application.h"

#include <algorithm>

#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

namespace {
Application* g_installed = nullptr;
}

Application& Application::shared() {
  // When nothing has been installed, every caller shares this one static instance.
  static Application fallback;
  return g_installed ? *g_installed : fallback;
}

void Application::setShared(Application* app) { g_installed = app; }

bool Application::launch() {
  state_ = ApplicationState::Active;
  // Without a delegate, launching counts as successful.
  return delegate_ ? delegate_->applicationDidFinishLaunching() : true;
}

void Application::resignActive() {
  // The state guards in this method and the next tell the delegate only about real changes, never
  // twice in a row.
  if (state_ == ApplicationState::Inactive) return;
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->applicationWillResignActive();
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->applicationDidBecomeActive();
}

void Application::terminate() {
  if (delegate_) delegate_->applicationWillTerminate();
}

bool Application::handleOpenURL(const std::string& url) {
  return delegate_ ? delegate_->applicationOpenURL(url) : false;
}

void Application::registerWindow(Window* w) {
  // Null pointers and windows already in the list are ignored, so repeated registration is
  // harmless.
  if (w && std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
}

void Application::unregisterWindow(Window* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  if (key_window_ == w) key_window_ = nullptr;
}

void Application::setKeyWindow(Window* w) {
  // Becoming the key window also registers the window.
  registerWindow(w);
  key_window_ = w;
}

void Application::setStatusBarHidden(bool hidden, bool) {
  if (status_hidden_ == hidden) return;
  status_hidden_ = hidden;
  // A copy of the list is walked, so a window that registers or unregisters during layout cannot
  // invalidate the loop.
  for (Window* w : std::vector<Window*>(windows_)) w->layoutControllerViews();
}

void Application::setStatusBarOrientation(InterfaceOrientation o, bool) { status_orientation_ = o; }

bool Application::openURL(const std::string& url) {
  // An empty URL is rejected before it is recorded.
  if (url.empty()) return false;
  opened_.push_back(url);
  // The handler's own return value is ignored; a recorded URL always yields true.
  if (url_handler_) url_handler_(url);
  return true;
}

bool Application::sendRemoteControlEvent(int subtype) {
  if (!remote_) return false;
  RemoteControlEvent e{subtype};
  // The first responder, when there is one, takes the event ahead of every controller.
  if (Responder* r = Responder::firstResponder()) {
    r->remoteControlReceived(e);
    return true;
  }
  // The key window's top controller; when the key window shows no controller (the external
  // screen's window while it shows a picture), the first window that does.
  std::vector<Window*> order;
  if (key_window_) order.push_back(key_window_);
  for (Window* w : windows_)
    if (w != key_window_) order.push_back(w);
  for (Window* w : order)
    if (ViewController* top = w->topViewController()) {
      top->remoteControlReceived(e);
      return true;
    }
  return false;
}

bool Application::insertText(const std::string& text) {
  // While interaction is ignored, keys are dropped just as touches are.
  if (isIgnoringInteractionEvents()) return false;  // keys are events too
  // Only a first responder that is a TextInput receives the text.
  auto* input = dynamic_cast<TextInput*>(Responder::firstResponder());
  if (!input) return false;
  input->insertText(text);
  return true;
}

bool Application::deleteBackward() {
  if (isIgnoringInteractionEvents()) return false;  // keys are events too
  auto* input = dynamic_cast<TextInput*>(Responder::firstResponder());
  if (!input) return false;
  input->deleteBackward();
  return true;
}

bool Application::pressReturn() {
  if (isIgnoringInteractionEvents()) return false;  // keys are events too
  auto* input = dynamic_cast<TextInput*>(Responder::firstResponder());
  if (!input) return false;
  input->pressReturn();
  return true;
}

}  // namespace velk::platform::ui
