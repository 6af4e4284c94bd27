#include "platform/ui/view_controller.h"

#include "platform/core/log.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_fault.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

ViewController::ViewController() = default;

ViewController::~ViewController() {
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  if (presented_) presented_->presenting_ = nullptr;
}

View& ViewController::view() { return *viewPtr(); }

std::shared_ptr<View> ViewController::viewPtr() {
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>(Screen::main().applicationFrame()));
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  view_ = std::move(view);
  if (view_) view_->setViewController(this);
}

void ViewController::loadView() {
  auto v = std::make_shared<View>(Screen::main().applicationFrame());
  v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  setView(v);
}

void ViewController::setTitle(const std::string& title) {
  title_ = title;
  navigation_item_.setTitle(title);
}

void ViewController::setToolbarItems(std::vector<BarButtonItemPtr> items, bool) {
  toolbar_items_ = std::move(items);
  if (NavigationController* nav = navigationController()) nav->updateToolbarItems();
}

NavigationController* ViewController::navigationController() const {
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  return nullptr;
}

ViewController* ViewController::presentationRoot() {
  ViewController* root = this;
  while (root->parent_) root = root->parent_;
  return root;
}

ViewController* ViewController::presentedViewController() const {
  return const_cast<ViewController*>(this)->presentationRoot()->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
  return const_cast<ViewController*>(this)->presentationRoot()->presenting_;
}

ViewController* ViewController::topPresented() {
  ViewController* top = presentationRoot();
  while (top->presented_) top = top->presented_.get();
  return top;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
  ViewController* root = presentationRoot();
  if (!vc || vc.get() == root) return;
  if (root->presented_) {
    reportUiFault("present: the controller already presents another; ignored");
    return;
  }
  if (vc->presenting_ || vc->parent_) {
    reportUiFault("present: the controller is already shown elsewhere; ignored");
    return;
  }
  root->presented_ = vc;
  vc->presenting_ = root;
  Window* window = root->isViewLoaded() ? root->view().window() : nullptr;
  vc->viewWillAppear(animated);
  root->viewWillDisappear(animated);
  if (window) {
    window->addContent(vc->viewPtr());
    window->layoutControllerViews();
  }
  vc->viewDidAppear(animated);
  root->viewDidDisappear(animated);
  if (completion) completion();
}

void ViewController::dismissPresented(bool animated) {
  std::shared_ptr<ViewController> vc = presented_;
  if (!vc) return;
  vc->dismissPresented(animated);  // what it presents goes first
  vc->viewWillDisappear(animated);
  viewWillAppear(animated);
  if (vc->isViewLoaded()) vc->view().removeFromSuperview();
  presented_.reset();
  vc->presenting_ = nullptr;
  vc->viewDidDisappear(animated);
  viewDidAppear(animated);
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  ViewController* root = presentationRoot();
  if (root->presented_) root->dismissPresented(animated);
  else if (root->presenting_) root->presenting_->dismissPresented(animated);
  if (completion) completion();
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  return (supportedInterfaceOrientations() & orientationMask(o)) != 0;
}

unsigned ViewController::supportedInterfaceOrientations() {
  return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad ? kOrientationMaskAll
                                                                            : kOrientationMaskAllButUpsideDown;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
  if (view_)
    if (Window* w = view_->window()) return w->interfaceOrientation();
  return kOrientationPortrait;
}

Responder* ViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

}  // namespace velk::platform::ui
