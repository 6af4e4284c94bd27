/*
 * Implements the controller's lazy root view, its parent and child links, modal presentation, and
 * the passing of appearance and rotation calls down to child screens. Children are owned through
 * shared pointers in children_ and point back through the raw parent_. A presenter owns what it
 * presents in presented_, and the presented controller points back through the raw presenting_.
 * Presenting and dismissing start from presentationRoot, the top of the parent_ chain, so a child
 * screen presents through its container. Each send* function calls this controller's hook first,
 * then recurses into the children whose loaded views lie inside this view.
 */
#include "platform/ui/view_controller.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/ui_fault.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

ViewController::ViewController() = default;

// Clears the raw back-pointers that others hold to this controller: the view's controller link
// (only while it still points here), the presented controller's presenting_ and each child's
// parent_, so none of them is left pointing at a destroyed object.
ViewController::~ViewController() {
  if (view_ && view_->viewController() == this) view_->setViewController(nullptr);
  if (presented_) presented_->presenting_ = nullptr;
  for (auto& child : children_) {
    child->parent_ = nullptr;
    child->contained_ = false;
  }
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& vc) {
  // Ignores null, this controller itself, and a controller that is already a child here, so adding
  // the same child twice leaves one entry.
  if (!vc || vc.get() == this || vc->parent_ == this) return;
  // Walks up from this controller; if vc is found among the ancestors, adding it would close a
  // loop (A holds B, then B.addChild(A) finds A and returns).
  for (ViewController* p = this; p; p = p->parent_)
    if (p == vc.get()) return;  // no cycles
  // A parent_ without contained_ means a navigation controller holds vc in its stack rather than
  // as a child, so vc is not moved.
  if (vc->parent_) {
    if (!vc->contained_) {
      reportUiFault("addChildViewController: the controller belongs to a navigation stack; ignored");
      return;
    }
    // A contained child leaves its old parent first, so it sits in only one children_ list.
    vc->removeFromParentViewController();
  }
  children_.push_back(vc);
  vc->parent_ = this;
  vc->contained_ = true;
}

void ViewController::removeFromParentViewController() {
  if (!parent_ || !contained_) return;
  auto& list = parent_->children_;
  // Erasing the parent's shared_ptr may destroy this controller; the local reference keeps it
  // alive through the writes to parent_ and contained_ below.
  std::shared_ptr<Responder> keep = weak_from_this().lock();  // the parent may hold the last reference
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == this; }), list.end());
  parent_ = nullptr;
  contained_ = false;
}

void ViewController::sendAppearance(Appearance what, bool animated) {
  switch (what) {
    case Appearance::WillAppear: viewWillAppear(animated); break;
    case Appearance::DidAppear: viewDidAppear(animated); break;
    case Appearance::WillDisappear: viewWillDisappear(animated); break;
    case Appearance::DidDisappear: viewDidDisappear(animated); break;
  }
  // Iterates over a copy so that hooks which add or remove children do not invalidate the loop;
  // children whose view is not loaded or lies outside this view are skipped.
  for (auto& child : std::vector<std::shared_ptr<ViewController>>(children_))
    if (child->isViewLoaded() && view_ && child->view_->isDescendantOf(view_.get()))
      child->sendAppearance(what, animated);
}

void ViewController::sendWillRotate(InterfaceOrientation o, int64_t duration_ms) {
  willRotateToInterfaceOrientation(o, duration_ms);
  // Uses the same filter as sendAppearance: only loaded child views inside this view.
  for (auto& child : std::vector<std::shared_ptr<ViewController>>(children_))
    if (child->isViewLoaded() && view_ && child->view_->isDescendantOf(view_.get())) child->sendWillRotate(o, duration_ms);
}

void ViewController::sendDidRotate(InterfaceOrientation from) {
  didRotateFromInterfaceOrientation(from);
  for (auto& child : std::vector<std::shared_ptr<ViewController>>(children_))
    if (child->isViewLoaded() && view_ && child->view_->isDescendantOf(view_.get())) child->sendDidRotate(from);
}

void ViewController::rootViewMovedToWindow(bool in_window) {
  // Only child screens: windows, navigation controllers and presentation make their own calls.
  if (!contained_) return;
  // Moving into or out of a window is immediate here, so the Will and Did calls follow each other
  // at once, unanimated.
  sendAppearance(in_window ? Appearance::WillAppear : Appearance::WillDisappear, false);
  sendAppearance(in_window ? Appearance::DidAppear : Appearance::DidDisappear, false);
}

View& ViewController::view() { return *viewPtr(); }

std::shared_ptr<View> ViewController::viewPtr() {
  // loading_ stops re-entry: if loadView or code it calls asks for the view again, it gets the
  // still-null view_ instead of recursing.
  if (!view_ && !loading_) {
    loading_ = true;
    loadView();
    // An overriding loadView that sets no view still gets a screen-sized plain view, so view()
    // does not dereference null.
    if (!view_) setView(std::make_shared<View>(Screen::main().applicationFrame()));
    loading_ = false;
    // Runs after loading_ is cleared, so viewDidLoad can use view() freely.
    viewDidLoad();
  }
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  // Detaches the old view only while it still names this controller, so a view that was handed to
  // another controller keeps its new owner.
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
  // Keeps the navigation item's title in step with the controller's title.
  navigation_item_.setTitle(title);
}

void ViewController::setToolbarItems(std::vector<BarButtonItemPtr> items, bool) {
  toolbar_items_ = std::move(items);
  // The toolbar is refreshed only when an enclosing navigation controller exists.
  if (NavigationController* nav = navigationController()) nav->updateToolbarItems();
}

NavigationController* ViewController::navigationController() const {
  // Walks the whole parent_ chain, so a child nested in another child still finds the nearest
  // enclosing navigation controller.
  for (ViewController* p = parent_; p; p = p->parent_)
    if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
  return nullptr;
}

ViewController* ViewController::presentationRoot() {
  // Climbs parent_ links, which are set both for contained children and for members of a
  // navigation stack.
  ViewController* root = this;
  while (root->parent_) root = root->parent_;
  return root;
}

ViewController* ViewController::presentedViewController() const {
  // presentationRoot is non-const, hence the cast. Both queries answer for the root, so a child
  // reports what its container presents.
  return const_cast<ViewController*>(this)->presentationRoot()->presented_.get();
}

ViewController* ViewController::presentingViewController() const {
  return const_cast<ViewController*>(this)->presentationRoot()->presenting_;
}

ViewController* ViewController::topPresented() {
  // Starts at the root and follows presented_ to its end: if A presents B and B presents C, the
  // result is C.
  ViewController* top = presentationRoot();
  while (top->presented_) top = top->presented_.get();
  return top;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
  ViewController* root = presentationRoot();
  // A controller cannot present its own presentation root.
  if (!vc || vc.get() == root) return;
  if (root->presented_) {
    reportUiFault("present: the controller already presents another; ignored");
    return;
  }
  // Refuses a controller that is already presented or that sits in a container, whether as a child
  // or in a navigation stack.
  if (vc->presenting_ || vc->parent_) {
    reportUiFault("present: the controller is already shown elsewhere; ignored");
    return;
  }
  // The links are set before vc's view loads, so vc's viewDidLoad already sees its presenting
  // controller.
  root->presented_ = vc;
  vc->presenting_ = root;
  Application::shared().recordTransition({Transition::Kind::Present, vc.get(), vc->className(), animated});
  // Without a loaded root view there is no window; the view is then not added, but the appearance
  // calls still go out.
  Window* window = root->isViewLoaded() ? root->view().window() : nullptr;
  // The view takes its place on the window before it is told that it appears.
  std::shared_ptr<View> shown = vc->viewPtr();
  if (window) {
    window->addContent(shown);
    window->layoutControllerViews();
  }
  // The order is: new Will, old Will, new Did, old Did.
  vc->sendAppearance(Appearance::WillAppear, animated);
  root->sendAppearance(Appearance::WillDisappear, animated);
  vc->sendAppearance(Appearance::DidAppear, animated);
  root->sendAppearance(Appearance::DidDisappear, animated);
  if (window) {
    window->updateStatusBarPreference();
    window->topControllerChanged(false);
  }
  if (completion) completion();
}

void ViewController::dismissPresented(bool animated) {
  // The local copy keeps vc alive after presented_ is reset, so its DidDisappear can still run.
  std::shared_ptr<ViewController> vc = presented_;
  if (!vc) return;
  // Dismisses from the top down: if A presents B and B presents C, A first dismisses C from B,
  // then B from A.
  vc->dismissPresented(animated);  // what it presents goes first
  Application::shared().recordTransition({Transition::Kind::Dismiss, vc.get(), vc->className(), animated});
  Window* window = isViewLoaded() ? view().window() : nullptr;
  vc->sendAppearance(Appearance::WillDisappear, animated);
  sendAppearance(Appearance::WillAppear, animated);
  // The view leaves the window between the Will and Did calls; the links are cleared before the
  // Did calls.
  if (vc->isViewLoaded()) vc->view().removeFromSuperview();
  presented_.reset();
  vc->presenting_ = nullptr;
  vc->sendAppearance(Appearance::DidDisappear, animated);
  sendAppearance(Appearance::DidAppear, animated);
  if (window) window->updateStatusBarPreference();
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  ViewController* root = presentationRoot();
  // If the root presents something, that is dismissed; otherwise the root itself is dismissed by
  // its presenter. If neither applies, only the completion runs.
  ViewController* presenter = root->presented_ ? root : root->presenting_;
  if (presenter) {
    // Keeps the presenter alive while the dismissal runs the hooks.
    std::shared_ptr<Responder> keep = presenter->weak_from_this().lock();
    // The window is read before dismissing, while the presenter's view is still placed.
    Window* window = presenter->isViewLoaded() ? presenter->view().window() : nullptr;
    presenter->dismissPresented(animated);
    if (window) window->topControllerChanged(true);
  }
  if (completion) completion();
}

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  // For example, on a phone the default mask leaves out upside-down portrait, so that orientation
  // answers false.
  return (supportedInterfaceOrientations() & orientationMask(o)) != 0;
}

unsigned ViewController::supportedInterfaceOrientations() {
  return Device::current().userInterfaceIdiom() == UserInterfaceIdiom::Pad ? kOrientationMaskAll
                                                                            : kOrientationMaskAllButUpsideDown;
}

InterfaceOrientation ViewController::interfaceOrientation() const {
  // Falls back to portrait when there is no view or the view is in no window.
  if (view_)
    if (Window* w = view_->window()) return w->interfaceOrientation();
  return kOrientationPortrait;
}

// The responder chain continues at the root view's superview.
Responder* ViewController::nextResponder() const { return view_ ? view_->superview() : nullptr; }

}  // namespace velk::platform::ui
