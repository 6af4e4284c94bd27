/*
 * Builds the UPnP container screen. The constructor makes the device list, the custom bar, and a
 * navigation controller rooted at the list. loadView makes a black root with a full-size
 * background image view. viewDidLoad links the list back to this screen and presents the
 * navigation controller modally. The background image is set on each appearance, and
 * returnToMenuView undoes both the presentation and the push.
 */
#include "network/screens/upnp_view_controller.h"

#include "app/widgets/custom_navigation_bar.h"
#include "library/screen_parts.h"
#include "network/screens/root_view_controller.h"
#include "platform/ui/image_store.h"
#include "platform/ui/screen.h"

namespace velk {

using namespace platform::ui;

UpnpViewController::UpnpViewController()
    : rootController_(std::make_shared<RootViewController>()),
      customNavBar_(std::make_shared<CustomNavigationBar>()),
      navController_(std::make_shared<NavigationController>(rootController_)) {
  // The custom bar takes the stock bar's place before anything is loaded or presented.
  navController_->setNavigationBar(customNavBar_);
}

UpnpViewController::~UpnpViewController() {
  // The device list may outlive this screen while its navigation controller is still presented.
  rootController_->setParentController(nullptr);
}

void UpnpViewController::loadView() {
  const Size size = Screen::main().bounds().size;
  auto root = std::make_shared<View>(Rect(Point{}, size));
  root->setBackgroundColor(Color::black());
  viewBg_ = std::make_shared<ImageView>(Rect(Point{}, size));
  viewBg_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  viewBg_->setIdentifier("viewBg");
  root->addSubview(viewBg_);
  setView(root);
}

void UpnpViewController::viewDidLoad() {
  customNavBar_->setBackgroundImage(imageNamed("topbar.png"));
  rootController_->setParentController(this);
  navController_->navigationBar().setBarStyle(kBarStyleBlackTranslucent);
  presentViewController(navController_, true);
}

ImageView& UpnpViewController::viewBg() {
  // Loads the view first, so viewBg_ exists before it is dereferenced.
  view();
  return *viewBg_;
}

void UpnpViewController::viewWillAppear(bool) { viewBg().setImage(appBackgroundImage()); }

void UpnpViewController::returnToMenuView() {
  navController_->dismissViewController(true);
  if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

}  // namespace velk
