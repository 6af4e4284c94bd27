// A controller for the toolkit's tests that logs its loading, appearance and rotation calls as
// "Name.call", with the orientations and status-bar preference a test chooses.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace velk::platform::ui::test {

class Logged : public ViewController {
 public:
  Logged(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
  void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
  void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
  void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }
  unsigned supportedInterfaceOrientations() override { return mask; }
  bool shouldAutorotate() override { return turns; }
  void didRotateFromInterfaceOrientation(InterfaceOrientation) override { log_.push_back(name_ + ".didRotate"); }
  bool prefersStatusBarHidden() const override { return hideStatusBar; }

  unsigned mask = kOrientationMaskAllButUpsideDown;
  bool turns = true;  // turns with the device (shouldAutorotate)
  bool hideStatusBar = false;

 protected:
  void loadView() override {
    log_.push_back(name_ + ".loadView");
    ViewController::loadView();
  }
  void viewDidLoad() override { log_.push_back(name_ + ".viewDidLoad"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

}  // namespace velk::platform::ui::test
