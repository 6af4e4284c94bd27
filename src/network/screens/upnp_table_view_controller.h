// What the device list and the folder screens share: a table screen that turns to every
// orientation, keeps its navigation bar 44 high around rotations, shows a title label as its
// only toolbar item, and shows no row chosen when it comes back (from a folder or the player).
#pragma once

#include <memory>

#include "platform/ui/label.h"
#include "platform/ui/table_view_controller.h"

namespace velk {

class UpnpTableViewController : public platform::ui::TableViewController {
 public:
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) override { return true; }
  unsigned supportedInterfaceOrientations() override { return platform::ui::kOrientationMaskAll; }
  void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation o, int64_t duration_ms) override;
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;
  void viewWillAppear(bool animated) override;

  platform::ui::Label* titleLabel() const { return titleLabel_.get(); }

 protected:
  // Makes the title label (x 0, y 11, the navigation view's width, 21 high; bold 18
  // "Helvetica-Bold", white on clear, left aligned, empty) the only toolbar item, and hides the
  // navigation controller's toolbar.
  void installTitleLabel();
  // Sets the navigation bar's height to 44, keeping its other frame values.
  void resetBarHeight();

 private:
  std::shared_ptr<platform::ui::Label> titleLabel_;
};

}  // namespace velk
