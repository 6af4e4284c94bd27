/*
 * Test harness that installs its own application object, a screen of the chosen device size, text
 * metrics, strings and placeholder images, then drives the UI as a person would. It finds views by
 * the text they show, taps, drags, types and presses alert and sheet buttons. Taps and drags are
 * sent as raw touches to a window, with layout forced before hit-testing and after each gesture,
 * so the view tree matches what is on screen. Toolkit faults are collected throughout. Each one
 * not taken with takeFaults fails the test when the harness is destroyed, which also undoes every
 * global it set.
 */
#include "platform/ui/testing/harness.h"

#include <utility>

#include <gtest/gtest.h>

#include "platform/ui/action_sheet.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/describe.h"
#include "platform/ui/device.h"
#include "platform/ui/modal_overlay.h"
#include "platform/ui/responder.h"
#include "platform/ui/screen.h"
#include "platform/ui/slider.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/button.h"
#include "platform/ui/ui_fault.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui::testing {

namespace {
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Depth-first, each view tested before its subviews and subviews in list order, so the first match
// is the outermost, earliest one.
View* walk(View& v, const std::function<bool(View&)>& fn) {
  if (fn(v)) return &v;
  // A copy: fn may not change the tree, but a subview list can be long-lived across calls.
  for (const auto& sub : std::vector<std::shared_ptr<View>>(v.subviews()))
    if (View* found = walk(*sub, fn)) return found;
  return nullptr;
}

// Screen size in points for each device kind; a kind not listed falls back to phone size.
Size screenSizeOf(platform::device::DeviceKind kind) {
  switch (kind) {
    case platform::device::DeviceKind::Phone: return Size{320, 480};
    case platform::device::DeviceKind::TallPhone: return Size{320, 568};
    case platform::device::DeviceKind::Pad: return Size{768, 1024};
  }
  return Size{320, 480};
}
}  // namespace

// The key window is searched first, then the other windows in application order, so a match on the
// key window wins over an identical view elsewhere.
View* findView(const std::function<bool(View&)>& fn) {
  Application& app = Application::shared();
  std::vector<Window*> order;
  if (app.keyWindow()) order.push_back(app.keyWindow());
  for (Window* w : app.windows())
    if (w != app.keyWindow()) order.push_back(w);
  for (Window* w : order) {
    w->layoutIfNeeded();  // what a person would see now
    if (View* found = walk(*w, fn)) return found;
  }
  return nullptr;
}

// The text used for matching; views of any other type give none and so never match a string.
std::optional<std::string> shownText(const View& v) {
  if (auto* l = dynamic_cast<const Label*>(&v)) return l->text();
  if (auto* b = dynamic_cast<const Button*>(&v)) return b->currentTitle();
  if (auto* t = dynamic_cast<const TextField*>(&v)) return t->text();
  if (auto* t = dynamic_cast<const TextView*>(&v)) return t->text();
  return std::nullopt;
}

// Only hidden flags and near-zero alpha of the view and its ancestors count; frames and clipping
// are not checked, so a view scrolled out of sight still passes.
bool isVisible(const View& view) {
  for (const View* v = &view; v; v = v->superview())
    if (v->isHidden() || v->alpha() < 0.01f) return false;
  return true;
}

// Any .png name gets a 20 by 20 grey image unless a size was registered for it; names without
// .png, and names marked missing, give null.
ImagePtr PlaceholderImages::load(const std::string& name) {
  if (!endsWith(name, ".png") || missing_.count(name)) return nullptr;
  // imageNamed also asks for name + ".png": a missing picture stays missing then.
  if (missing_.count(name.substr(0, name.size() - 4))) return nullptr;
  Size size{20, 20};
  if (auto it = sizes_.find(name); it != sizes_.end()) size = it->second;
  return Image::filled(static_cast<int>(size.width), static_cast<int>(size.height), Color::gray(), name);
}

// Converted with a null target, the same space tapAt and drag take their points in.
Point windowCenter(const View& view) { return view.convertRectTo(view.bounds(), nullptr).center(); }

// Sets the device kind after construction so the idiom and screen agree with the kind.
UiHarness::UiHarness(platform::device::DeviceKind kind) : UiHarness(screenSizeOf(kind)) { setDeviceKind(kind); }

UiHarness::UiHarness(Size screen) {
  // The previous handler is kept and restored in the destructor; meanwhile each fault message is
  // only stored.
  old_fault_handler_ = setUiFaultHandler([this](const std::string& m) { faults_.push_back(m); });
  Application::setShared(&app_);
  Screen::setScreens({std::make_shared<Screen>(screen)});
  Device::current().reset();
  setTextMetrics(&metrics_);
  setStrings(&strings_);
  setImageProvider(&images_);
  // The harness window covers the whole screen.
  window_ = std::make_shared<Window>(Rect(0, 0, screen.width, screen.height));
}

UiHarness::~UiHarness() {
  // Resigns the first responder and drops the root controller before the window goes, then clears
  // each global the constructor set and sets the device kind back to Phone.
  if (Responder* first = Responder::firstResponder()) first->resignFirstResponder();
  window_->setRootViewController(nullptr);
  window_.reset();
  setImageProvider(nullptr);
  setStrings(nullptr);
  setTextMetrics(nullptr);
  Screen::setScreens({});
  Device::current().reset();
  platform::device::setKind(platform::device::DeviceKind::Phone);
  Application::setShared(nullptr);
  setUiFaultHandler(std::move(old_fault_handler_));
  // Runs after the old handler is back, so each fault left unclaimed becomes a test failure.
  for (const std::string& f : faults_) ADD_FAILURE() << "toolkit fault: " << f;
}

void UiHarness::setDeviceKind(platform::device::DeviceKind kind) {
  const Size size = screenSizeOf(kind);
  platform::device::setKind(kind);
  // Only Pad gets the Pad idiom; TallPhone counts as a phone.
  Device::current().setUserInterfaceIdiom(kind == platform::device::DeviceKind::Pad ? UserInterfaceIdiom::Pad
                                                                                   : UserInterfaceIdiom::Phone);
  // Both the screen and the window take the new size.
  Screen::setScreens({std::make_shared<Screen>(size)});
  window_->setFrame(Rect(0, 0, size.width, size.height));
}

View* UiHarness::findText(const std::string& text) {
  // Needs an exact match on a visible view; the first one in findView's order is returned.
  return findView([&](View& v) { return isVisible(v) && shownText(v) == text; });
}

// Hands back the faults so far and empties the list, so the destructor will not fail on them.
std::vector<std::string> UiHarness::takeFaults() { return std::exchange(faults_, {}); }

void UiHarness::show(const std::shared_ptr<ViewController>& vc) {
  window_->setRootViewController(vc);
  window_->makeKeyAndVisible();
  window_->layoutIfNeeded();
}

void UiHarness::present(const std::shared_ptr<ViewController>& vc) {
  ViewController* root = window_->rootViewController();
  // With no root controller, presenting is the same as showing.
  if (!root) return show(vc);
  // Presented without animation over whatever is already presented on top.
  root->topPresented()->presentViewController(vc, false);
  window_->layoutIfNeeded();
}

View* UiHarness::hitAt(Point p) {
  window_->layoutIfNeeded();
  return window_->hitTest(window_->convertPointFrom(p, nullptr));
}

View* UiHarness::tapAt(Point p, int tap_count) {
  // The hit is taken before the touches because the tap may change the tree; while the app ignores
  // interaction the hit is null, but the touches are still sent.
  View* hit = app_.isIgnoringInteractionEvents() ? nullptr : hitAt(p);
  window_->sendTouch(TouchPhase::Began, p, tap_count);
  window_->sendTouch(TouchPhase::Ended, p, tap_count);
  window_->layoutIfNeeded();
  return hit;
}

bool UiHarness::tap(View& view, int tap_count) {
  // The view's own window (a screen may live in a window of the app under test).
  Window* w = view.window() ? view.window() : window_.get();
  w->layoutIfNeeded();
  // The part of the view that lies on the window.
  Rect area = view.convertRectTo(view.bounds(), nullptr).intersection(w->bounds());
  if (area.isEmpty()) return false;
  const Point p = area.center();
  View* hit = app_.isIgnoringInteractionEvents() ? nullptr : w->hitTest(w->convertPointFrom(p, nullptr));
  w->sendTouch(TouchPhase::Began, p, tap_count);
  w->sendTouch(TouchPhase::Ended, p, tap_count);
  w->layoutIfNeeded();
  // True only when the hit lands on the view or inside it; if another view covers it, the touch is
  // still sent but false is returned.
  return hit && (hit == &view || hit->isDescendantOf(&view));
}

bool UiHarness::tapBarItem(BarButtonItem& item) {
  std::shared_ptr<View> v = item.itemView();
  // An item whose view is missing, off any window or hidden is not tapped.
  if (!v || !v->window() || !isVisible(*v)) return false;
  return tap(*v);
}

bool UiHarness::tapBarItem(const std::string& title_or_id) {
  BarButtonItem* found = nullptr;
  auto matches = [&](const BarButtonItemPtr& item) {
    if (!item) return false;
    std::shared_ptr<View> v = item->itemView();
    if (!v || !v->window() || !isVisible(*v)) return false;
    return item->title() == title_or_id || v->identifier() == title_or_id;
  };
  findView([&](View& v) {
    if (auto* bar = dynamic_cast<Toolbar*>(&v)) {
      for (const auto& item : bar->items())
        if (matches(item)) found = item.get();
    } else if (auto* nav = dynamic_cast<NavigationBar*>(&v)) {
      if (NavigationItem* top = nav->topItem())
        for (const BarButtonItemPtr& item : {top->leftBarButtonItem(), top->rightBarButtonItem()})
          if (matches(item)) found = item.get();
    }
    // Stops the walk at the first bar holding a match; inside one bar a later matching item
    // replaces an earlier one.
    return found != nullptr;
  });
  return found && tapBarItem(*found);
}

void UiHarness::drag(Point from, Point to, int steps) {
  window_->sendTouch(TouchPhase::Began, from);
  // Example: two steps from (0,0) to (100,0) send moves at x 50 and 100, then the end at 100.
  if (steps < 1) steps = 1;
  for (int i = 1; i <= steps; ++i) {
    const float f = static_cast<float>(i) / steps;
    window_->sendTouch(TouchPhase::Moved, Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
  }
  window_->sendTouch(TouchPhase::Ended, to);
  window_->layoutIfNeeded();
}

TableViewCell* UiHarness::cellAt(TableView& table, const IndexPath& ip) {
  window_->layoutIfNeeded();
  // Out-of-range paths return null without scrolling.
  if (ip.section < 0 || ip.section >= table.numberOfSections() || ip.row < 0 ||
      ip.row >= table.numberOfRows(ip.section))
    return nullptr;
  // Scrolled into view and laid out so the row has a realised cell, since cellForRow is null for
  // rows out of view.
  table.scrollToRow(ip, ScrollPosition::None, false);
  table.layoutIfNeeded();
  return table.cellForRow(ip);
}

bool UiHarness::tapRow(TableView& table, const IndexPath& ip) {
  TableViewCell* cell = cellAt(table, ip);
  if (!cell) return false;
  // The row's visible part: a row partly under the table's edge is tapped where it shows.
  Rect row = table.convertRectTo(table.rectForRow(ip), nullptr);
  Rect shown = table.convertRectTo(table.bounds(), nullptr);
  // Clipped to both the table's visible area and the window; empty when the row shows nowhere.
  Rect area = row.intersection(shown).intersection(window_->bounds());
  if (area.isEmpty()) return false;
  View* hit = tapAt(area.center());
  // Success needs the hit to land inside the cell itself.
  return hit && (hit == cell || hit->isDescendantOf(cell));
}

bool UiHarness::type(const std::string& text) { return app_.insertText(text); }

bool UiHarness::backspace(int count) {
  for (int i = 0; i < count; ++i)
    if (!app_.deleteBackward()) return false;
  return true;
}

bool UiHarness::pressReturn() { return app_.pressReturn(); }

AlertView* UiHarness::topAlert() { return ui::topAlert(*window_); }
ActionSheet* UiHarness::topSheet() { return ui::topActionSheet(*window_); }

bool UiHarness::tapAlertButton(int index) {
  AlertView* alert = topAlert();
  // Returns false without tapping when no alert shows or the index is outside its buttons.
  if (!alert || index < 0 || index >= alert->numberOfButtons()) return false;
  alert->tapButton(index);
  window_->layoutIfNeeded();
  return true;
}

bool UiHarness::tapSheetButton(int index) {
  ActionSheet* sheet = topSheet();
  if (!sheet || index < 0 || index >= sheet->numberOfButtons()) return false;
  sheet->tapButton(index);
  window_->layoutIfNeeded();
  return true;
}

void UiHarness::slide(Slider& slider, float value) {
  window_->layoutIfNeeded();
  const Rect from = slider.thumbRect(slider.value());
  const Rect to = slider.thumbRect(value);
  // Drags level, at the current thumb's height, from its centre to the target thumb's centre x;
  // the value reached depends on how the slider maps the drag.
  drag(slider.convertPointTo(from.center(), nullptr), slider.convertPointTo(Point{to.midX(), from.midY()}, nullptr));
}

std::string UiHarness::describe() const {
  // The key window first (the harness's own unless the app under test made another key), then
  // the other windows that show.
  Application& app = Application::shared();
  std::string out;
  Window* key = app.keyWindow() ? app.keyWindow() : window_.get();
  out += ui::describe(*key);
  for (Window* w : app.windows())
    if (w != key && !w->isHidden() && !w->subviews().empty()) out += ui::describe(*w);
  return out;
}

}  // namespace velk::platform::ui::testing
