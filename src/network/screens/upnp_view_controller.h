// The UPnP browser's container screen: pushed on the browser's navigation controller from the
// Wi-Fi screen, it shows the app's background and presents, modally, a navigation controller of
// its own whose root is the device list.
#pragma once

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

namespace velk {

class CustomNavigationBar;
class RootViewController;

class UpnpViewController : public platform::ui::ViewController {
 public:
  UpnpViewController();
  ~UpnpViewController() override;

  // Closes the UPnP browser: dismisses the presented navigation controller and pops this screen.
  void returnToMenuView();

  void viewWillAppear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) override { return true; }
  unsigned supportedInterfaceOrientations() override { return platform::ui::kOrientationMaskAll; }

  platform::ui::NavigationController& navController() { return *navController_; }
  CustomNavigationBar& customNavBar() { return *customNavBar_; }
  platform::ui::ImageView& viewBg();
  RootViewController& rootController() { return *rootController_; }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<RootViewController> rootController_;
  std::shared_ptr<CustomNavigationBar> customNavBar_;
  std::shared_ptr<platform::ui::NavigationController> navController_;
  std::shared_ptr<platform::ui::ImageView> viewBg_;
};

}  // namespace velk
