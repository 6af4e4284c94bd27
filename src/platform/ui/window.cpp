/*
 * Lays out a window's controller screens, turns them with the interface orientation and delivers
 * its wheel and touch input. setRootViewController, layoutControllerViews and turnInterface share
 * the placed_ map: the window records the geometry it gives each presented view, and a view whose
 * geometry later differs counts as self-placed and is skipped until a turn clears the map.
 * Orientation changes from rotateTo and topControllerChanged both end in turnInterface, which
 * sends will-rotate, switches the orientation and status bar, lays out, then sends did-rotate. One
 * touch at a time is carried from Began to Ended or Cancelled in tracking_, touch_, hit_ and
 * recognizers_, while overlays_ keeps alerts and sheets above the content that addContent inserts.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/gesture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {

// Radians the interface is turned by for each orientation; a value outside the enum gives 0.
float orientationAngle(InterfaceOrientation o) {
  switch (o) {
    case kOrientationPortrait: return 0;
    case kOrientationPortraitUpsideDown: return static_cast<float>(M_PI);
    case kOrientationLandscapeRight: return static_cast<float>(M_PI / 2);
    case kOrientationLandscapeLeft: return static_cast<float>(-M_PI / 2);
  }
  return 0;
}

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame), screen_(&Screen::main()) {
  Application::shared().registerWindow(this);
}

Window::~Window() { Application::shared().unregisterWindow(this); }

// Setting the same controller does nothing. The new root's view goes in at index 0, below every
// presented screen and overlay, and is placed before DidAppear so it sees its final geometry; a
// null controller only removes the old root.
void Window::setRootViewController(const std::shared_ptr<ViewController>& vc) {
  if (root_ == vc) return;
  if (root_ && root_->isViewLoaded()) {
    root_->sendAppearance(ViewController::Appearance::WillDisappear, false);
    root_->view().removeFromSuperview();
    root_->sendAppearance(ViewController::Appearance::DidDisappear, false);
  }
  root_ = vc;
  if (!root_) return;
  root_->sendAppearance(ViewController::Appearance::WillAppear, false);
  insertSubview(root_->viewPtr(), 0);
  layoutControllerViews();
  root_->sendAppearance(ViewController::Appearance::DidAppear, false);
  updateStatusBarPreference();
}

// A navigation controller with an empty stack is returned itself.
ViewController* Window::topViewController() const {
  if (!root_) return nullptr;
  ViewController* top = root_->topPresented();
  if (auto* nav = dynamic_cast<NavigationController*>(top))
    if (nav->topViewController()) return nav->topViewController();
  return top;
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  Application::shared().setKeyWindow(this);
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow() == this; }

void Window::controllerGeometry(bool full_screen, Point* center, Size* size, float* angle) const {
  controllerGeometry(full_screen, orientation_, center, size, angle);
}

// Example, 320x480 window, 20 status bar, not full screen: portrait gives area (0,20,320,460), dy
// 10, centre (160,250), size 320x460; landscape right gives s 480x320, area (0,20,480,300), dy 10,
// angle pi/2, so centre (150,240) and size 480x300, the status bar offset being turned into window
// coordinates.
void Window::controllerGeometry(bool full_screen, InterfaceOrientation o, Point* center, Size* size,
                                float* angle) const {
  const Size w = bounds().size;
  const bool land = isLandscape(o);
  const Size s = land ? Size{w.height, w.width} : w;  // the interface's own size
  const float sb = full_screen ? 0 : Application::shared().statusBarHeight();
  const Rect area(0, sb, s.width, s.height - sb);
  const float a = orientationAngle(o);
  const float dx = area.midX() - s.width / 2, dy = area.midY() - s.height / 2;
  const float c = std::cos(a), sn = std::sin(a);
  *center = Point{w.width / 2 + dx * c - dy * sn, w.height / 2 + dx * sn + dy * c};
  *size = area.size;
  *angle = a;
}

// Exact float comparison, so any change counts. The root's view is never recorded in placed_, so
// this is false for it.
bool Window::placedItself(const View& v) const {
  auto it = placed_.find(&v);
  return it != placed_.end() && (it->second.center != v.center() || it->second.size != v.bounds().size ||
                                 it->second.angle != v.transformAngle());
}

// Walks the root and then each presented controller. Views not loaded or not direct subviews of
// this window are left alone; presented views get their placement recorded so a later change by
// the screen itself can be told apart.
void Window::layoutControllerViews() {
  for (ViewController* vc = root_.get(); vc; vc = vc->presented_.get()) {
    if (!vc->isViewLoaded()) continue;
    View& v = vc->view();
    if (v.superview() != this) continue;
    if (vc != root_.get() && placedItself(v)) continue;
    Point c;
    Size s;
    float a;
    controllerGeometry(vc->wantsFullScreenLayout(), &c, &s, &a);
    v.setTransformAngle(a);
    // Only the bounds size changes; the origin is kept.
    v.setBounds(Rect(v.bounds().origin, s));
    v.setCenter(c);
    if (vc != root_.get()) placed_[&v] = Placement{v.center(), v.bounds().size, v.transformAngle()};
  }
  // Alerts and sheets cover the whole screen in the interface orientation.
  for (auto& sub : subviews()) {
    // Overlays always take the full screen, ignoring the status bar, and are placed again on every
    // layout.
    if (!isOverlay(sub.get())) continue;
    Point c;
    Size s;
    float a;
    controllerGeometry(true, &c, &s, &a);
    sub->setTransformAngle(a);
    sub->setBounds(Rect(Point{}, s));
    sub->setCenter(c);
  }
}

// Already in o is success without a turn. The decision is the top presented controller's, not that
// of a navigation controller's top child.
bool Window::rotateTo(InterfaceOrientation o, int64_t duration_ms) {
  if (!root_) return false;
  if (o == orientation_) return true;
  if (!(Application::kSupportedInterfaceOrientations & orientationMask(o))) return false;
  ViewController* top = root_->topPresented();
  if (!top->shouldAutorotate() || !top->shouldAutorotateToInterfaceOrientation(o)) return false;
  turnInterface(o, duration_ms);
  return true;
}

// The shown set is collected first so the same controllers get will and did; will-rotate runs
// while orientation_ still holds the old value.
void Window::turnInterface(InterfaceOrientation o, int64_t duration_ms) {
  std::vector<ViewController*> shown;
  for (ViewController* vc = root_.get(); vc; vc = vc->presented_.get()) shown.push_back(vc);
  const InterfaceOrientation from = orientation_;
  for (ViewController* vc : shown) vc->sendWillRotate(o, duration_ms);
  orientation_ = o;
  Application::shared().setStatusBarOrientation(o);
  // The turn places every screen for the new orientation, a screen's own quarter turn included.
  placed_.clear();
  layoutControllerViews();
  // Containers place their screens at the new size now, so that every screen that lays itself
  // out when told of the turn reads its final size.
  layoutIfNeeded();
  for (ViewController* vc : shown) vc->sendDidRotate(from);
}

// A device orientation with no interface orientation leaves the interface as it is and returns
// false.
bool Window::attemptRotationToDeviceOrientation() {
  const std::optional<InterfaceOrientation> o = interfaceOrientationFor(Device::current().orientation());
  return o && rotateTo(*o);
}

void Window::topControllerChanged(bool dismissed) {
  if (!root_) return;
  ViewController* top = root_->topPresented();
  // A self-placed top screen stops everything here, the status bar orientation included.
  if (top->isViewLoaded() && placedItself(top->view())) return;
  if (dismissed) {
    Application::shared().setStatusBarOrientation(orientation_);
    attemptRotationToDeviceOrientation();
  }
  const unsigned mask = top->supportedInterfaceOrientations() & Application::kSupportedInterfaceOrientations;
  // An autorotating top screen is left to turn with the device later. An empty mask falls through
  // both checks below and leaves the interface unchanged; after a dismissal, orientation_ here may
  // already be the device's.
  if ((mask & orientationMask(orientation_)) || top->shouldAutorotate()) return;
  const std::optional<InterfaceOrientation> device = interfaceOrientationFor(Device::current().orientation());
  if (device && (mask & orientationMask(*device))) {
    turnInterface(*device, 0);
    return;
  }
  // Example: portrait interface, top screen landscape only, device portrait: device not in mask,
  // so landscape right is chosen. Upside down is reachable only through the device orientation.
  for (InterfaceOrientation o : {kOrientationPortrait, kOrientationLandscapeRight, kOrientationLandscapeLeft})
    if (mask & orientationMask(o)) {
      turnInterface(o, 0);
      return;
    }
}

// A resized window places controller views and overlays again.
void Window::boundsSizeChanged(Size) { layoutControllerViews(); }

bool Window::isOverlay(const View* v) const {
  return std::any_of(overlays_.begin(), overlays_.end(), [&](const std::weak_ptr<View>& o) { return o.lock().get() == v; });
}

// Drops entries whose view is gone or no longer a direct subview of this window.
void Window::forgetLostOverlays() {
  overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                 [&](const std::weak_ptr<View>& o) {
                                   auto v = o.lock();
                                   return !v || v->superview() != this;
                                 }),
                  overlays_.end());
}

// An earlier entry for the same view is removed so it is listed once, and the view goes last, on
// top of earlier overlays.
void Window::addOverlay(const std::shared_ptr<View>& v) {
  overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(),
                                 [&](const std::weak_ptr<View>& o) { return o.lock() == v; }),
                  overlays_.end());
  forgetLostOverlays();
  addSubview(v);
  overlays_.push_back(v);
}

// The status bar is shown again only when this window hid it; if it was already hidden, the flag
// stays false and this method never shows it.
void Window::updateStatusBarPreference() {
  Application& app = Application::shared();
  ViewController* top = topViewController();
  if (top && top->prefersStatusBarHidden()) {
    if (!app.isStatusBarHidden()) {
      app.setStatusBarHidden(true);
      status_hidden_for_top_ = true;
    }
  } else if (status_hidden_for_top_) {
    status_hidden_for_top_ = false;
    app.setStatusBarHidden(false);
  }
}

void Window::addContent(const std::shared_ptr<View>& v) {
  // A stale entry would make placedItself report the re-presented view as self-placed.
  placed_.erase(v.get());  // a view placed before (and dismissed since) is placed afresh
  forgetLostOverlays();
  // Inserted below the first live overlay, or at the end when there is none.
  size_t index = subviews().size();
  for (size_t i = 0; i < subviews().size(); ++i)
    if (isOverlay(subviews()[i].get())) {
      index = i;
      break;
    }
  insertSubview(v, index);
}

// Layout first so the hit test sees current frames; the first view up the superview chain that
// scrolls takes the wheel.
bool Window::scrollWheel(Point p, int notches) {
  if (notches == 0 || Application::shared().isIgnoringInteractionEvents()) return false;
  layoutIfNeeded();
  for (View* v = hitTest(convertPointFrom(p, nullptr)); v; v = v->superview())
    if (v->scrollByWheel(notches)) return true;
  return false;
}

// A Began while tracking first cancels the previous touch. A Began while interaction is ignored
// sets dropped_, and a Began that hits nothing leaves tracking_ false; either way the later phases
// of that touch are ignored.
void Window::sendTouch(TouchPhase phase, Point p, int tap_count) {
  Application& app = Application::shared();
  if (phase == TouchPhase::Began) {
    if (tracking_) sendTouch(TouchPhase::Cancelled, touch_.window_location, touch_.tapCount);
    layoutIfNeeded();
    dropped_ = app.isIgnoringInteractionEvents();
    if (dropped_) return;
    View* hit = hitTest(convertPointFrom(p, nullptr));
    if (!hit) return;
    tracking_ = true;
    // The shared reference keeps the view alive if it leaves the tree mid-touch.
    hit_ = hit->sharedView();
    touch_ = Touch{p, p, p, tap_count, TouchPhase::Began, hit};
    recognizers_.clear();
    // Recognizers come from the hit view and every superview, only those that accept the touch.
    for (View* v = hit; v; v = v->superview())
      for (auto& r : v->gestureRecognizers())
        if (r->shouldReceive(touch_)) recognizers_.push_back(r);
    hit_->touchesBegan(touch_);
    return;
  }
  if (!tracking_ || dropped_) return;
  if (app.isIgnoringInteractionEvents() && phase != TouchPhase::Cancelled) {
    // Touches stop reaching the app while it ignores them; the view sees the touch cancelled.
    phase = TouchPhase::Cancelled;
  }
  touch_.previous_window_location = touch_.window_location;
  touch_.window_location = p;
  touch_.phase = phase;
  const float dx = p.x - touch_.start_window_location.x, dy = p.y - touch_.start_window_location.y;
  if (std::sqrt(dx * dx + dy * dy) > kTapSlop) {
    // A finger that moved beyond the slop is no tap, for recognizers and for the views, which
    // see a tap count of 0 from then on (also if it comes back).
    recognizers_.clear();
    touch_.tapCount = 0;
  }
  // Local copy: the view stays alive even if a callback starts a new touch that replaces hit_.
  std::shared_ptr<View> view = hit_;
  switch (phase) {
    case TouchPhase::Moved:
      view->touchesMoved(touch_);
      return;
    // A recognizer fires when the tap count reaches its requirement, so a double tap fires
    // single-tap ones too. The list is copied and cleared before any callback, the view is told
    // first (cancelled when any firing recognizer cancels touches), then recognizers run.
    case TouchPhase::Ended: {
      tracking_ = false;
      std::vector<std::shared_ptr<TapGestureRecognizer>> fire;
      for (auto& r : recognizers_)
        if (touch_.tapCount >= r->numberOfTapsRequired) fire.push_back(r);
      recognizers_.clear();
      bool cancel = std::any_of(fire.begin(), fire.end(), [](const auto& r) { return r->cancelsTouchesInView; });
      if (cancel) {
        touch_.phase = TouchPhase::Cancelled;
        view->touchesCancelled(touch_);
      } else {
        view->touchesEnded(touch_);
      }
      for (auto& r : fire) r->recognize(touch_);
      hit_.reset();
      return;
    }
    case TouchPhase::Cancelled:
      tracking_ = false;
      recognizers_.clear();
      view->touchesCancelled(touch_);
      hit_.reset();
      return;
    // Began returns earlier.
    case TouchPhase::Began:
      return;
  }
}

}  // namespace velk::platform::ui
