/*
 * Converts a touch's window position into a view's coordinates, and runs a tap recogniser's action
 * when the window reports a tap.
 */
#include "platform/ui/gesture.h"

#include "platform/ui/view.h"

namespace velk::platform::ui {

Point Touch::locationInView(const View* v) const {
  // A null view leaves the point in window coordinates.
  return v ? v->convertPointFrom(window_location, nullptr) : window_location;
}

Point Touch::previousLocationInView(const View* v) const {
  return v ? v->convertPointFrom(previous_window_location, nullptr) : previous_window_location;
}

Point TapGestureRecognizer::locationInView(const View* v) const { return last_.locationInView(v); }

bool TapGestureRecognizer::shouldReceive(const Touch& t) {
  // A disabled or unattached recogniser gets no touches; with no delegate it receives all of them.
  if (!enabled || !view_) return false;
  return !delegate_ || delegate_->gestureRecognizerShouldReceiveTouch(*this, t);
}

void TapGestureRecognizer::recognize(const Touch& t) {
  // The touch is stored before the action runs, so locationInView inside the action sees this tap.
  last_ = t;
  if (action_) action_(*this);
}

}  // namespace velk::platform::ui
