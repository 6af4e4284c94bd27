/*
 * Keeps a stack of controllers whose top one fills the container view between a navigation bar and
 * a toolbar. Push and pop change the stack, record a transition with the application, then call
 * show. show places the incoming view, sends appearance calls only while the container is in a
 * window, removes the outgoing view, and refreshes the bar's items and the toolbar from the stack.
 * layoutContainer runs when the container view is resized and after each bar or toolbar change. It
 * sizes the bar, the toolbar at the bottom and the top controller's view between them. Appearance
 * and rotation calls are passed on to the top controller only.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

namespace {
// The navigation controller's root view: lays out bar, content and toolbar when resized.
class NavigationContainerView : public View {
 public:
  NavigationContainerView(const Rect& frame, NavigationController* nav) : View(frame), nav_(nav) {}
  void layoutSubviews() override {
    // nav_ is a plain pointer, so the view does not keep the controller alive, and a null one
    // makes layout a no-op.
    if (nav_) nav_->layoutContainer();
  }

 private:
  NavigationController* nav_;
};
}  // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  bar_ = std::make_shared<NavigationBar>();
  // The bar's back button pops through this controller, animated, so the bar itself never edits
  // the stack.
  bar_->setBackAction([this] { popViewController(true); });
  toolbar_ = std::make_shared<Toolbar>();
  // A null root leaves the stack empty, so topViewController returns null until the first push.
  if (root) {
    root->parent_ = this;
    stack_.push_back(std::move(root));
    // Gives the bar one item per stack entry and loads the toolbar with the root's toolbar items.
    syncBarItems();
  }
}

NavigationController::~NavigationController() {
  // The bar may outlive the controllers whose items it lists (it lives in the view).
  bar_->setItems({});
  // Only controllers still parented here are detached, so a controller that already moved under
  // another parent keeps it.
  for (auto& vc : stack_)
    if (vc->parent_ == this) vc->parent_ = nullptr;
}

void NavigationController::loadView() {
  // The container starts at the screen's application frame and follows its superview in width and
  // height. Clipping hides any content that lies outside its bounds.
  auto v = std::make_shared<NavigationContainerView>(Screen::main().applicationFrame(), this);
  v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  v->setClipsToBounds(true);
  setView(v);
  v->addSubview(bar_);
  v->addSubview(toolbar_);
  // Index 0 places the top controller's view beneath the bar and toolbar added just above.
  if (ViewController* top = topViewController()) v->insertSubview(top->viewPtr(), 0);
  layoutContainer();
}

bool NavigationController::onScreen() const {
  // The controller counts as on screen only once its view is loaded and placed in a window. view()
  // is non-const, hence the cast.
  return isViewLoaded() && const_cast<NavigationController*>(this)->view().window() != nullptr;
}

ViewController* NavigationController::visibleViewController() const {
  if (ViewController* p = presentedViewController()) return p;
  return topViewController();
}

NavigationBar& NavigationController::navigationBar() { return *bar_; }
Toolbar& NavigationController::toolbar() { return *toolbar_; }

void NavigationController::setNavigationBar(std::shared_ptr<NavigationBar> bar) {
  // A null bar is ignored. The old bar's items are cleared so it no longer points at this stack's
  // items. The new bar takes the old one's place only if the old one was in a view, then receives
  // the stack's items.
  if (!bar) return;
  bool was_in_view = bar_->superview() != nullptr;
  if (was_in_view) bar_->removeFromSuperview();
  bar_->setItems({});
  bar_ = std::move(bar);
  bar_->setBackAction([this] { popViewController(true); });
  if (was_in_view) view().addSubview(bar_);
  syncBarItems();
  if (isViewLoaded()) layoutContainer();
}

// The animated flag is ignored; the change is applied at once by a fresh layout when the view
// exists.
void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  bar_hidden_ = hidden;
  if (isViewLoaded()) layoutContainer();
}

// Toolbar starts hidden; as with the bar, animation is ignored.
void NavigationController::setToolbarHidden(bool hidden, bool) {
  toolbar_hidden_ = hidden;
  if (isViewLoaded()) layoutContainer();
}

void NavigationController::updateToolbarItems() {
  ViewController* top = topViewController();
  // An empty stack gives the toolbar an empty item list.
  toolbar_->setItems(top ? top->toolbarItems() : std::vector<BarButtonItemPtr>{});
}

void NavigationController::syncBarItems() {
  std::vector<NavigationItem*> items;
  // Items are pointers into the controllers, listed root first, so the bar's top item is the top
  // controller's.
  for (auto& vc : stack_) items.push_back(&vc->navigationItem());
  bar_->setItems(items);
  updateToolbarItems();
}

// Example: bounds 320x480 with the bar shown at height 44 and the toolbar shown at height t. The
// bar gets y 0..44, the toolbar gets y 480-t..480, and the content gets y 44 with height 480-t-44,
// clamped at zero.
void NavigationController::layoutContainer() {
  if (!isViewLoaded()) return;
  const Rect b = view().bounds();
  float top = 0, bottom = b.height();
  bar_->setHidden(bar_hidden_);
  if (!bar_hidden_) {
    // A bar with a frame height of its own keeps it, so a custom bar can be taller; a zero height
    // falls back to kHeight.
    float h = bar_->frame().height() > 0 ? bar_->frame().height() : NavigationBar::kHeight;
    bar_->setFrame(Rect(0, 0, b.width(), h));
    top = h;
  }
  toolbar_->setHidden(toolbar_hidden_);
  if (!toolbar_hidden_) {
    toolbar_->setFrame(Rect(0, b.height() - Toolbar::kHeight, b.width(), Toolbar::kHeight));
    bottom -= Toolbar::kHeight;
  }
  // Only a top view that is already a direct subview of the container is resized; a view placed
  // elsewhere is left alone.
  if (ViewController* vc = topViewController())
    if (vc->isViewLoaded() && vc->view().superview() == &view())
      vc->view().setFrame(Rect(0, top, b.width(), std::max(0.0f, bottom - top)));
  // Bar and toolbar are raised on every layout, so content never covers them even if it was added
  // above them.
  view().bringSubviewToFront(bar_.get());
  view().bringSubviewToFront(toolbar_.get());
}

void NavigationController::show(ViewController* incoming, ViewController* outgoing, bool animated) {
  const bool visible = onScreen();
  // The incoming view takes its place and size before it is told that it appears, so that a
  // screen laying itself out then reads the size it is shown at.
  if (incoming && isViewLoaded()) {
    view().insertSubview(incoming->viewPtr(), 0);
    layoutContainer();
    incoming->view().layoutIfNeeded();
  }
  // Will calls go out before the views are swapped and Did calls after, the incoming controller
  // before the outgoing one in each pair.
  if (visible) {
    if (incoming) incoming->sendAppearance(Appearance::WillAppear, animated);
    if (outgoing) outgoing->sendAppearance(Appearance::WillDisappear, animated);
  }
  // The outgoing view is removed only when it still sits in this container (or has no superview
  // while the container is unloaded). It is never removed when it is also the incoming one.
  if (outgoing && outgoing != incoming && outgoing->isViewLoaded() &&
      outgoing->view().superview() == (isViewLoaded() ? &view() : nullptr))
    outgoing->view().removeFromSuperview();
  syncBarItems();
  if (visible) {
    if (incoming) incoming->sendAppearance(Appearance::DidAppear, animated);
    if (outgoing) outgoing->sendAppearance(Appearance::DidDisappear, animated);
    // The new top controller may prefer another status bar, so the window reads the preference
    // again.
    if (Window* w = view().window()) w->updateStatusBarPreference();
  }
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
  // A null controller, one that already has a parent, or one already in the stack is ignored.
  if (!vc || vc->parent_ || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
  ViewController* outgoing = topViewController();
  vc->parent_ = this;
  stack_.push_back(vc);
  Application::shared().recordTransition({Transition::Kind::Push, vc.get(), vc->className(), animated});
  show(vc.get(), outgoing, animated);
}

// The root is never popped: with fewer than two entries nothing happens and null is returned.
std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (stack_.size() < 2) return nullptr;
  std::shared_ptr<ViewController> popped = stack_.back();
  stack_.pop_back();
  Application::shared().recordTransition({Transition::Kind::Pop, popped.get(), popped->className(), animated});
  show(topViewController(), popped.get(), animated);
  // parent_ is cleared only after show, so it still points here while the popped controller's
  // disappearance calls run.
  popped->parent_ = nullptr;
  return popped;
}

void NavigationController::popToRootViewController(bool animated) {
  if (stack_.size() < 2) return;
  popToViewController(stack_.front().get(), animated);
}

// A target not in the stack, or already on top, does nothing. Only the current top is recorded and
// receives disappearance calls; controllers between it and the target are dropped silently.
void NavigationController::popToViewController(const ViewController* target, bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& v) { return v.get() == target; });
  if (it == stack_.end() || it + 1 == stack_.end()) return;
  std::shared_ptr<ViewController> outgoing = stack_.back();
  Application::shared().recordTransition({Transition::Kind::Pop, outgoing.get(), outgoing->className(), animated});
  // The copy keeps the removed controllers alive past the erase until their parent links are
  // cleared after show.
  std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  show(topViewController(), outgoing.get(), animated);
  for (auto& vc : removed) vc->parent_ = nullptr;
}

// Only the top controller is told; covered controllers receive no appearance calls.
void NavigationController::viewWillAppear(bool animated) {
  if (ViewController* top = topViewController()) top->sendAppearance(Appearance::WillAppear, animated);
}
void NavigationController::viewDidAppear(bool animated) {
  if (ViewController* top = topViewController()) top->sendAppearance(Appearance::DidAppear, animated);
}
void NavigationController::viewWillDisappear(bool animated) {
  if (ViewController* top = topViewController()) top->sendAppearance(Appearance::WillDisappear, animated);
}
void NavigationController::viewDidDisappear(bool animated) {
  if (ViewController* top = topViewController()) top->sendAppearance(Appearance::DidDisappear, animated);
}

bool NavigationController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
  ViewController* top = topViewController();
  // With an empty stack the base class answers; shouldAutorotate and
  // supportedInterfaceOrientations follow the same pattern.
  return top ? top->shouldAutorotateToInterfaceOrientation(o) : ViewController::shouldAutorotateToInterfaceOrientation(o);
}
bool NavigationController::shouldAutorotate() {
  ViewController* top = topViewController();
  return top ? top->shouldAutorotate() : true;
}
unsigned NavigationController::supportedInterfaceOrientations() {
  ViewController* top = topViewController();
  return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}
void NavigationController::willRotateToInterfaceOrientation(InterfaceOrientation o, int64_t duration_ms) {
  if (ViewController* top = topViewController()) top->sendWillRotate(o, duration_ms);
}
void NavigationController::didRotateFromInterfaceOrientation(InterfaceOrientation from) {
  if (ViewController* top = topViewController()) top->sendDidRotate(from);
}

}  // namespace velk::platform::ui
