// A window: the root of a view tree on a screen. It holds the root view controller, lays out the
// root and the modally presented controllers' views for the interface orientation and the status
// bar, turns with the device when the top controller allows it, and delivers one finger's touches
// through hit testing, tap recognisers and the responder chain. Alerts and action sheets sit in
// overlays above everything else.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/orientation.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class Screen;
class ViewController;

class Window : public View {
 public:
  // A window the size of the main screen.
  Window();
  explicit Window(const Rect& frame);
  ~Window() override;

  Window* asWindow() override { return this; }

  void setRootViewController(const std::shared_ptr<ViewController>& vc);
  ViewController* rootViewController() const { return root_.get(); }
  // The controller shown on top: the last one presented, or the root; for a navigation
  // controller, its top controller.
  ViewController* topViewController() const;

  void makeKeyAndVisible();
  bool isKeyWindow() const;
  Screen* screen() const { return screen_; }
  void setScreen(Screen* s) { screen_ = s; }

  // ---- orientation ----
  InterfaceOrientation interfaceOrientation() const { return orientation_; }
  // Turns the interface when the app takes that orientation at all
  // (Application::kSupportedInterfaceOrientations) and the top controller allows it (will/did
  // rotate go to every controller on screen); false when refused.
  bool rotateTo(InterfaceOrientation o, int64_t duration_ms = 300);
  // Turns the interface to the device's orientation when the top controller allows it (after a
  // screen stops holding the interface still); false when it stays.
  bool attemptRotationToDeviceOrientation();
  // The top controller changed (presented or dismissed). A top screen that placed its view
  // itself (a quarter turn of its own) is left as it is. Otherwise, after a dismissal
  // (`dismissed`) the status bar takes the interface's orientation again and the interface
  // follows the device, which may have turned while the dismissed screen held it. Then a top
  // screen that does not turn with the device (shouldAutorotate NO) is shown in an orientation it
  // supports and the app takes: when the interface's is not among them, the interface turns to
  // the device's orientation if supported, else to the first supported of portrait, landscape
  // right, landscape left.
  void topControllerChanged(bool dismissed);
  // Places the root controller's view for the orientation and status bar, and each presented
  // controller's view as long as that controller has left its geometry to the window: a presented
  // screen that set its own centre, size or turn since the window last placed it keeps them until
  // the interface turns (a turn places every screen for the new orientation).
  void layoutControllerViews();
  // Hides the status bar while the top controller prefers it hidden, and shows it again when the
  // window had hidden it for such a controller and the new top one does not prefer that.
  void updateStatusBarPreference();
  // The area a controller's view takes, in window coordinates, as centre, bounds size and angle:
  // for the interface's orientation, or for another (the status bar's, which a screen that turns
  // itself sets).
  void controllerGeometry(bool full_screen, Point* center, Size* size, float* angle) const;
  void controllerGeometry(bool full_screen, InterfaceOrientation o, Point* center, Size* size, float* angle) const;

  // ---- touches ----
  // One finger: began, moved, ended or cancelled at a point in window coordinates.
  void sendTouch(TouchPhase phase, Point p, int tap_count = 1);
  bool isTracking() const { return tracking_; }
  // A mouse wheel turned by `notches` steps (positive: towards the content's end) with the
  // pointer at a point in window coordinates: the innermost view under the pointer that scrolls
  // takes it (see View::scrollByWheel). False when nothing scrolled or interaction is ignored.
  bool scrollWheel(Point p, int notches);

  // ---- layering ----
  // A view above the content (alerts, sheets), on top of earlier overlays.
  void addOverlay(const std::shared_ptr<View>& v);
  // A controller view (presented modally): above the content, below the overlays.
  void addContent(const std::shared_ptr<View>& v);

 protected:
  void boundsSizeChanged(Size old_size) override;

 private:
  std::shared_ptr<ViewController> root_;
  // The geometry the window last gave each presented view (centre, bounds size, angle).
  struct Placement {
    Point center;
    Size size;
    float angle = 0;
  };
  std::map<const View*, Placement> placed_;
  bool status_hidden_for_top_ = false;
  Screen* screen_ = nullptr;
  InterfaceOrientation orientation_ = kOrientationPortrait;
  // Alerts and sheets shown (weak: an overlay goes away when it leaves the window).
  std::vector<std::weak_ptr<View>> overlays_;
  bool isOverlay(const View* v) const;
  // Whether a presented screen changed the centre, size or turn the window last gave its view.
  bool placedItself(const View& v) const;
  void forgetLostOverlays();
  // Turns the interface to o and tells every shown controller (no questions asked).
  void turnInterface(InterfaceOrientation o, int64_t duration_ms);

  // The finger being tracked.
  bool tracking_ = false;
  bool dropped_ = false;  // the touch began while interaction was ignored
  Touch touch_;
  std::shared_ptr<View> hit_;
  std::vector<std::shared_ptr<class TapGestureRecognizer>> recognizers_;
};

}  // namespace velk::platform::ui
