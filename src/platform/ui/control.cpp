/*
 * Implements Control's action dispatch and its finger tracking. Each touch callback updates the
 * highlight, calls the tracking hooks only while tracking_ holds, and then sends the matching
 * control events to the registered actions. Begin, move and end do nothing on a disabled control,
 * but cancel is always handled. Every callback holds a strong reference to the control first, so
 * actions that drop the last outside owner cannot destroy it mid-call.
 */
#include "platform/ui/control.h"

namespace velk::platform::ui {

void Control::addAction(unsigned events, Action action) {
  // Empty functions are dropped here, so sendActions never calls an empty std::function.
  if (action) actions_.push_back(Entry{events, std::move(action)});
}

void Control::sendActions(unsigned events) {
  // An action may release the control; keep it for the rest of the dispatch.
  std::shared_ptr<Responder> keep = weak_from_this().lock();
  // The loop runs over a copy, so an action may add or remove actions without invalidating it;
  // such changes take effect from the next dispatch.
  std::vector<Entry> entries = actions_;
  for (const auto& e : entries)
    if (e.events & events) e.action(*this);
}

unsigned Control::state() const {
  // The bits combine: highlighted and selected gives 1 | 4 = 5.
  unsigned s = kControlStateNormal;
  if (highlighted_) s |= kControlStateHighlighted;
  if (!enabled_) s |= kControlStateDisabled;
  if (selected_) s |= kControlStateSelected;
  return s;
}

bool Control::touchIsInside(const Touch& t) const {
  // A negative inset grows the bounds by 70 on each side; bounds of 100x44 at the origin become
  // (-70, -70, 240, 184).
  return bounds().insetBy(-70, -70).contains(t.locationInView(this));
}

bool Control::beginTracking(const Touch&) { return true; }
bool Control::continueTracking(const Touch&) { return true; }
void Control::endTracking(const Touch&) {}
void Control::cancelTracking() {}

void Control::touchesBegan(const Touch& t) {
  if (!enabled_) return;
  std::shared_ptr<Responder> keep = weak_from_this().lock();
  setHighlighted(true);
  tracking_ = beginTracking(t);
  sendActions(t.tapCount > 1 ? kControlEventTouchDown | kControlEventTouchDownRepeat : kControlEventTouchDown);
}

void Control::touchesMoved(const Touch& t) {
  if (!enabled_) return;
  std::shared_ptr<Responder> keep = weak_from_this().lock();
  bool inside = touchIsInside(t);
  // A control that accepted tracking stays highlighted even after the finger leaves the slop area.
  setHighlighted(inside || tracking_);
  if (tracking_) tracking_ = continueTracking(t);
  sendActions(inside ? kControlEventTouchDragInside : kControlEventTouchDragOutside);
}

void Control::touchesEnded(const Touch& t) {
  if (!enabled_) return;
  std::shared_ptr<Responder> keep = weak_from_this().lock();
  if (tracking_) endTracking(t);
  tracking_ = false;
  setHighlighted(false);
  // The up-inside or up-outside choice uses the same 70-point slop, so a finger lifted just
  // outside the bounds still counts as up-inside.
  sendActions(touchIsInside(t) ? kControlEventTouchUpInside : kControlEventTouchUpOutside);
}

void Control::touchesCancelled(const Touch&) {
  std::shared_ptr<Responder> keep = weak_from_this().lock();
  if (tracking_) cancelTracking();
  tracking_ = false;
  setHighlighted(false);
  sendActions(kControlEventTouchCancel);
}

}  // namespace velk::platform::ui
