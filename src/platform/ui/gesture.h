// The tap recogniser: a tap (of N taps) on its view or a descendant runs its action. It sees the
// touches of its view's subtree; when it recognises a tap the view gets touchesCancelled instead
// of touchesEnded (unless cancelsTouchesInView is off). A finger that moves more than 10 points
// is no tap.
#pragma once

#include <functional>

#include "platform/ui/touch.h"

namespace velk::platform::ui {

class View;

class TapGestureRecognizer {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // NO keeps the touch from the recogniser.
    virtual bool gestureRecognizerShouldReceiveTouch(TapGestureRecognizer& r, const Touch& t) = 0;
  };

  explicit TapGestureRecognizer(std::function<void(TapGestureRecognizer&)> action)
      : action_(std::move(action)) {}

  int numberOfTapsRequired = 1;
  bool cancelsTouchesInView = true;
  bool enabled = true;

  void setDelegate(Delegate* d) { delegate_ = d; }
  Delegate* delegate() const { return delegate_; }
  View* view() const { return view_; }
  // Where the recognised tap was, in a view's coordinates.
  Point locationInView(const View* v) const;

  // Used by the window while it delivers a touch.
  bool shouldReceive(const Touch& t);
  void recognize(const Touch& t);

 private:
  friend class View;
  void attach(View* v) { view_ = v; }

  std::function<void(TapGestureRecognizer&)> action_;
  Delegate* delegate_ = nullptr;
  View* view_ = nullptr;
  Touch last_;
};

}  // namespace velk::platform::ui
