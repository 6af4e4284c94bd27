// The navigation controller: a stack of controllers under a navigation bar (which may be a
// custom bar class, or hidden) with an optional toolbar showing the top controller's toolbar
// items.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/navigation_bar.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {

class NavigationController : public ViewController {
 public:
  explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
  ~NavigationController() override;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
  ViewController* topViewController() const { return stack_.empty() ? nullptr : stack_.back().get(); }
  // What is seen: the controller presented over the top one, or the top one.
  ViewController* visibleViewController() const;

  void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
  std::shared_ptr<ViewController> popViewController(bool animated);
  void popToRootViewController(bool animated);
  void popToViewController(const ViewController* vc, bool animated);

  NavigationBar& navigationBar();
  // Replaces the bar (a custom bar class); the items carry over.
  void setNavigationBar(std::shared_ptr<NavigationBar> bar);
  bool isNavigationBarHidden() const { return bar_hidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  Toolbar& toolbar();
  bool isToolbarHidden() const { return toolbar_hidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);
  // Refreshes the toolbar from the top controller's items (called when they change).
  void updateToolbarItems();

  // Appearance and rotation follow the top controller.
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
  bool shouldAutorotate() override;
  unsigned supportedInterfaceOrientations() override;
  void willRotateToInterfaceOrientation(InterfaceOrientation o, int64_t duration_ms) override;
  void didRotateFromInterfaceOrientation(InterfaceOrientation from) override;

  // Places bar, content and toolbar in the container view.
  void layoutContainer();

 protected:
  void loadView() override;

 private:
  bool onScreen() const;
  void show(ViewController* incoming, ViewController* outgoing, bool animated);
  void syncBarItems();

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Toolbar> toolbar_;
  bool bar_hidden_ = false;
  bool toolbar_hidden_ = true;
};

}  // namespace velk::platform::ui
