// A colour picker shown as the root of a navigation controller, with a delegate that logs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/color_picker/color_picker_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/harness.h"

namespace velk::test {

struct PickerLog : ColorPickerDelegate {
  std::vector<std::string> calls;
  void colorPickerSaved(ColorPickerController& p) override { calls.push_back("saved " + p.hexValueFromColor(p.selectedColor())); }
  void colorPickerCancelled(ColorPickerController& p) override {
    calls.push_back("cancelled " + p.hexValueFromColor(p.selectedColor()));
  }
};

struct PickerScene {
  platform::ui::testing::UiHarness& h;
  std::shared_ptr<ColorPickerController> picker;
  std::shared_ptr<platform::ui::NavigationController> nav;
  PickerLog log;

  PickerScene(platform::ui::testing::UiHarness& harness, platform::ui::Color color) : h(harness) {
    picker = std::make_shared<ColorPickerController>(color, "Color Picker");
    picker->setDelegate(&log);
    nav = std::make_shared<platform::ui::NavigationController>(picker);
    h.show(nav);
  }
  // A point of a view in window coordinates.
  static platform::ui::Point at(const platform::ui::View& v, platform::ui::Point p) { return v.convertPointTo(p, nullptr); }
};

}  // namespace velk::test
