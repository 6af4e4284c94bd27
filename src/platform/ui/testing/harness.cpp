#include "platform/ui/testing/harness.h"

#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/describe.h"
#include "platform/ui/device.h"
#include "platform/ui/modal_overlay.h"
#include "platform/ui/responder.h"
#include "platform/ui/screen.h"
#include "platform/ui/slider.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui::testing {

namespace {
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

ImagePtr PlaceholderImages::load(const std::string& name) {
  if (!endsWith(name, ".png") || missing_.count(name)) return nullptr;
  Size size{20, 20};
  if (auto it = sizes_.find(name); it != sizes_.end()) size = it->second;
  return Image::filled(static_cast<int>(size.width), static_cast<int>(size.height), Color::gray(), name);
}

Point windowCenter(const View& view) { return view.convertRectTo(view.bounds(), nullptr).center(); }

UiHarness::UiHarness(Size screen) {
  Application::setShared(&app_);
  Screen::setScreens({std::make_shared<Screen>(screen)});
  Device::current().reset();
  setTextMetrics(&metrics_);
  setStrings(&strings_);
  setImageProvider(&images_);
  window_ = std::make_shared<Window>(Rect(0, 0, screen.width, screen.height));
}

UiHarness::~UiHarness() {
  if (Responder* first = Responder::firstResponder()) first->resignFirstResponder();
  window_->setRootViewController(nullptr);
  window_.reset();
  setImageProvider(nullptr);
  setStrings(nullptr);
  setTextMetrics(nullptr);
  Screen::setScreens({});
  Device::current().reset();
  Application::setShared(nullptr);
}

void UiHarness::show(const std::shared_ptr<ViewController>& vc) {
  window_->setRootViewController(vc);
  window_->makeKeyAndVisible();
  window_->layoutIfNeeded();
}

void UiHarness::present(const std::shared_ptr<ViewController>& vc) {
  ViewController* root = window_->rootViewController();
  if (!root) return show(vc);
  root->topPresented()->presentViewController(vc, false);
  window_->layoutIfNeeded();
}

View* UiHarness::hitAt(Point p) {
  window_->layoutIfNeeded();
  return window_->hitTest(window_->convertPointFrom(p, nullptr));
}

View* UiHarness::tapAt(Point p, int tap_count) {
  View* hit = app_.isIgnoringInteractionEvents() ? nullptr : hitAt(p);
  window_->sendTouch(TouchPhase::Began, p, tap_count);
  window_->sendTouch(TouchPhase::Ended, p, tap_count);
  window_->layoutIfNeeded();
  return hit;
}

bool UiHarness::tap(View& view, int tap_count) {
  window_->layoutIfNeeded();
  // The part of the view that lies on the window.
  Rect area = view.convertRectTo(view.bounds(), nullptr).intersection(window_->bounds());
  if (area.isEmpty()) return false;
  View* hit = tapAt(area.center(), tap_count);
  return hit && (hit == &view || hit->isDescendantOf(&view));
}

void UiHarness::drag(Point from, Point to, int steps) {
  window_->sendTouch(TouchPhase::Began, from);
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
  if (ip.section < 0 || ip.section >= table.numberOfSections() || ip.row < 0 ||
      ip.row >= table.numberOfRows(ip.section))
    return nullptr;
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
  Rect area = row.intersection(shown).intersection(window_->bounds());
  if (area.isEmpty()) return false;
  View* hit = tapAt(area.center());
  return hit && (hit == cell || hit->isDescendantOf(cell));
}

namespace {
TextInput* input() { return dynamic_cast<TextInput*>(Responder::firstResponder()); }
}  // namespace

bool UiHarness::type(const std::string& text) {
  TextInput* in = input();
  if (!in) return false;
  in->insertText(text);
  return true;
}

bool UiHarness::backspace(int count) {
  TextInput* in = input();
  if (!in) return false;
  for (int i = 0; i < count; ++i) in->deleteBackward();
  return true;
}

bool UiHarness::pressReturn() {
  TextInput* in = input();
  if (!in) return false;
  in->pressReturn();
  return true;
}

AlertView* UiHarness::topAlert() { return ui::topAlert(*window_); }
ActionSheet* UiHarness::topSheet() { return ui::topActionSheet(*window_); }

bool UiHarness::tapAlertButton(int index) {
  AlertView* alert = topAlert();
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
  drag(slider.convertPointTo(from.center(), nullptr), slider.convertPointTo(Point{to.midX(), from.midY()}, nullptr));
}

std::string UiHarness::describe() const { return ui::describe(*window_); }

}  // namespace velk::platform::ui::testing
