// Drives the UI like a person, for tests: a virtual clock, an empty string table, placeholder
// images and exact text metrics; a phone-sized window to show controllers in; taps that go
// through hit testing (so hidden or covered views get nothing), drags, rows, typing, alert and
// sheet buttons, sliders moved by a finger, rotation and the app's lifecycle. Effects are read
// back from the application (opened URLs, sounds, idle timer, status bar) and from describe().
#pragma once

#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/device/device.h"

#include "platform/core/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/image_store.h"
#include "platform/ui/string_table.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

class ActionSheet;
class AlertView;
class BarButtonItem;
class Slider;
class ViewController;

namespace testing {

// Answers every name that ends in ".png" with a plain grey picture of that name (20 x 20 unless
// sized), except the names marked missing.
class PlaceholderImages : public ImageProvider {
 public:
  ImagePtr load(const std::string& name) override;
  void setSize(const std::string& name, Size size) { sizes_[name] = size; }
  void markMissing(const std::string& name) { missing_.insert(name); }

 private:
  std::map<std::string, Size> sizes_;
  std::set<std::string> missing_;
};

// Every view of the application's windows, laid out, depth first in subview order (the key
// window first): stops when fn answers true and returns that view.
View* findView(const std::function<bool(View&)>& fn);
// The text a view shows: a label's, a button's current title, a text field's or text view's.
std::optional<std::string> shownText(const View& view);
// Not hidden, not transparent, and so are all its superviews.
bool isVisible(const View& view);

class UiHarness {
 public:
  // A device of that screen size (portrait points); the phone's by default.
  explicit UiHarness(Size screen = Size{320, 480});
  // A device of that kind (phone 320 x 480, tall phone 320 x 568, pad 768 x 1024).
  explicit UiHarness(platform::device::DeviceKind kind);
  // Toolkit faults reported and not taken by the test (takeFaults) fail the test.
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  MainLoop& loop() { return loop_.loop(); }
  Application& app() { return app_; }
  Window& window() { return *window_; }
  StringTable& strings() { return strings_; }
  PlaceholderImages& images() { return images_; }

  // ---- device ----
  // Sets the device kind everywhere it is read: the device facts (AppConfig), the UI device's
  // idiom and the main screen's size; the harness window takes the screen's size.
  void setDeviceKind(platform::device::DeviceKind kind);

  // ---- finding views (in every window of the application) ----
  // The first view with that identifier and of type T, hidden or not; null when there is none.
  template <class T = View>
  T* find(const std::string& id) {
    return static_cast<T*>(findView([&](View& v) {
      if (v.identifier() != id) return false;
      if constexpr (std::is_same_v<T, View>) return true;
      else return dynamic_cast<T*>(&v) != nullptr;
    }));
  }
  // The first visible view showing exactly that text (label, button title, text field or view).
  View* findText(const std::string& text);

  // ---- toolkit faults ----
  // The faults reported since the last call; the test has then seen them.
  std::vector<std::string> takeFaults();

  // ---- showing ----
  // Makes the controller the window's root and the window key and visible.
  void show(const std::shared_ptr<ViewController>& vc);
  // Presents over the topmost presented controller.
  void present(const std::shared_ptr<ViewController>& vc);
  // The controller on top (presented or pushed last).
  ViewController* top() const { return window_->topViewController(); }

  // ---- touches (points in window coordinates) ----
  // Taps the centre of the view's visible part. True when the hit landed on the view or one of
  // its subviews; the touch is delivered either way, as a finger would.
  bool tap(View& view, int tap_count = 1);
  // A tap at a point; returns the view that was hit (null: nothing).
  View* tapAt(Point window_point, int tap_count = 1);
  // A finger down at `from`, moved in steps to `to`, lifted.
  void drag(Point from, Point to, int steps = 5);
  // The view a touch at the point would reach.
  View* hitAt(Point window_point);
  // Taps the view a navigation bar or toolbar shows for the item; false when no bar shows it or
  // the tap did not reach it.
  bool tapBarItem(BarButtonItem& item);
  // The same for the shown item whose title is `title_or_id` or whose view has that identifier.
  bool tapBarItem(const std::string& title_or_id);

  // ---- tables ----
  // Scrolls the row into view and returns its realised cell (null when the row does not exist).
  TableViewCell* cellAt(TableView& table, const IndexPath& ip);
  // Scrolls the row into view and taps it; false when the tap did not reach the row.
  bool tapRow(TableView& table, const IndexPath& ip);

  // ---- keyboard (to the first responder) ----
  bool type(const std::string& text);
  bool backspace(int count = 1);
  bool pressReturn();

  // ---- alerts and sheets ----
  AlertView* topAlert();
  ActionSheet* topSheet();
  // Taps the button of that index on the top alert or sheet; false when there is none.
  bool tapAlertButton(int index);
  bool tapSheetButton(int index);

  // Drags the slider's thumb, as a finger would, to where `value` lies.
  void slide(Slider& slider, float value);

  // ---- time, device, lifecycle ----
  void advance(int64_t ms) { loop().advance(ms); }
  bool rotate(InterfaceOrientation o) { return window_->rotateTo(o); }
  void resignActive() { app_.resignActive(); }
  void becomeActive() { app_.becomeActive(); }

  // The visible trees of the key window and of the other shown windows, as text.
  std::string describe() const;

 private:
  ScopedMainLoop loop_{MainLoop::Clock::Virtual};
  Application app_;
  FakeTextMetrics metrics_;
  StringTable strings_;
  PlaceholderImages images_;
  std::shared_ptr<Window> window_;
  std::vector<std::string> faults_;
  std::function<void(const std::string&)> old_fault_handler_;
};

// The centre of a view's bounds in window coordinates.
Point windowCenter(const View& view);

}  // namespace testing
}  // namespace velk::platform::ui
