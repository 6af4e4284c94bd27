// The view controller: a screen's logic around its root view, made lazily (loadView, then
// viewDidLoad), told when it appears and disappears, asked about rotation, and able to present
// another controller modally over itself.
//
// Modal presentation nests: a presented controller may present another. Dismissing on a
// controller that presents something dismisses what it presents (and everything above); on a
// controller that presents nothing it dismisses the controller itself from its presenter.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/navigation_item.h"
#include "platform/ui/orientation.h"
#include "platform/ui/responder.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class NavigationController;
class Window;

class ViewController : public Responder {
 public:
  ViewController();
  ~ViewController() override;

  // The root view, loaded on first use.
  View& view();
  std::shared_ptr<View> viewPtr();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  // Appearance, called by windows, navigation controllers and modal presentation.
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  NavigationItem& navigationItem() { return navigation_item_; }
  // The navigation controller holding this controller (or one of its ancestors), or null.
  NavigationController* navigationController() const;
  ViewController* parentViewController() const { return parent_; }
  // Items a navigation controller's toolbar shows while this controller is on top.
  const std::vector<BarButtonItemPtr>& toolbarItems() const { return toolbar_items_; }
  void setToolbarItems(std::vector<BarButtonItemPtr> items, bool animated = false);

  // ---- modal presentation ----
  void presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                             std::function<void()> completion = {});
  void dismissViewController(bool animated, std::function<void()> completion = {});
  ViewController* presentedViewController() const;
  ViewController* presentingViewController() const;

  // ---- rotation ----
  // Whether the screen may turn to o (by default: when o is among the supported orientations).
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o);
  virtual bool shouldAutorotate() { return true; }
  // A mask of orientations (portrait and landscape on a phone, all on a pad by default).
  virtual unsigned supportedInterfaceOrientations();
  virtual void willRotateToInterfaceOrientation(InterfaceOrientation /*o*/, int64_t /*duration_ms*/) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation /*from*/) {}
  InterfaceOrientation interfaceOrientation() const;

  // Lays the root view out under the status bar (off) or over the whole screen (on).
  bool wantsFullScreenLayout() const { return full_screen_; }
  void setWantsFullScreenLayout(bool v) { full_screen_ = v; }
  virtual bool prefersStatusBarHidden() const { return false; }

  Responder* nextResponder() const override;

  // The controller whose view is shown topmost for this one: what it presents (recursively),
  // else itself.
  ViewController* topPresented();

 protected:
  // Makes the root view; the default is a plain view the size of the screen's application frame.
  virtual void loadView();
  virtual void viewDidLoad() {}

 private:
  friend class NavigationController;
  friend class Window;
  // The controller that presents for this one (its outermost container).
  ViewController* presentationRoot();
  void dismissPresented(bool animated);

  std::shared_ptr<View> view_;
  bool loading_ = false;
  std::string title_;
  NavigationItem navigation_item_;
  ViewController* parent_ = nullptr;  // the container holding this one
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  bool full_screen_ = false;
  std::vector<BarButtonItemPtr> toolbar_items_;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace velk::platform::ui
