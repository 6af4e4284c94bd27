// The view controller: a screen's logic around its root view, made lazily (loadView, then
// viewDidLoad), told when it appears and disappears, asked about rotation, and able to present
// another controller modally over itself.
//
// Modal presentation nests: a presented controller may present another. Dismissing on a
// controller that presents something dismisses what it presents (and everything above); on a
// controller that presents nothing it dismisses the controller itself from its presenter.
//
// Child screens: a controller that shows another's view inside its own adds it as a child first.
// The child then presents through the window like its parent, gets the appearance and rotation
// calls with its parent while its view lies in the parent's view, and appears or disappears when
// its view is put into or taken out of a shown parent.
//
// There is no viewDidUnload: views are never unloaded, so what a screen would release there is
// released in its destructor.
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

  // The class name without namespaces, for messages and recorded transitions.
  std::string className() const { return shortTypeName(typeid(*this)); }

  // The root view, loaded on first use.
  View& view();
  std::shared_ptr<View> viewPtr();
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  // Appearance, called by windows, navigation controllers and modal presentation (through the
  // send* functions below, which pass them on to the child screens).
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  // Called after the root view laid out its subviews (after a size change or setNeedsLayout).
  virtual void viewDidLayoutSubviews() {}

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  NavigationItem& navigationItem() { return navigation_item_; }
  // The navigation controller holding this controller (or one of its ancestors), or null.
  NavigationController* navigationController() const;
  ViewController* parentViewController() const { return parent_; }

  // ---- child screens ----
  // Makes vc a child of this controller (it leaves an earlier parent); the parent holds it.
  void addChildViewController(const std::shared_ptr<ViewController>& vc);
  // Leaves the parent that added it as a child (its view stays where it is).
  void removeFromParentViewController();
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }

  // The appearance and rotation calls for this controller and, after it, for its children whose
  // views lie in its view. Containers and windows call these, never the virtual hooks directly.
  enum class Appearance { WillAppear, DidAppear, WillDisappear, DidDisappear };
  void sendAppearance(Appearance what, bool animated);
  void sendWillRotate(InterfaceOrientation o, int64_t duration_ms);
  void sendDidRotate(InterfaceOrientation from);
  // Called by View when this controller's root view joins or leaves a window.
  void rootViewMovedToWindow(bool in_window);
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
  bool contained_ = false;             // parent_ added this one as a child
  std::vector<std::shared_ptr<ViewController>> children_;
  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  bool full_screen_ = false;
  std::vector<BarButtonItemPtr> toolbar_items_;
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

}  // namespace velk::platform::ui
