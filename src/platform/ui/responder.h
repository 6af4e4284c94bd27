// The responder chain: touches, remote-control events and the first responder.
//
// Touches go to the view hit when the finger went down; a view that does not handle them passes
// them on to its next responder (its controller when it is a controller's root view, else its
// superview). Remote-control events go to the first responder and up the same chain.
#pragma once

#include <memory>

#include "platform/ui/touch.h"

namespace velk::platform::ui {

class Responder : public std::enable_shared_from_this<Responder> {
 public:
  Responder() = default;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  virtual ~Responder();

  virtual Responder* nextResponder() const { return nullptr; }

  virtual void touchesBegan(const Touch& t);
  virtual void touchesMoved(const Touch& t);
  virtual void touchesEnded(const Touch& t);
  virtual void touchesCancelled(const Touch& t);
  virtual void remoteControlReceived(const RemoteControlEvent& e);

  virtual bool canBecomeFirstResponder() const { return false; }
  // Becomes the first responder once the current one resigns; false when this one cannot, or the
  // current one refuses to resign.
  virtual bool becomeFirstResponder();
  // Gives up first-responder status; false when refused.
  virtual bool resignFirstResponder();
  bool isFirstResponder() const { return firstResponder() == this; }

  static Responder* firstResponder();

  // A weak reference to this object, for timers and delayed calls that must do nothing once it is
  // gone. Empty when the object is not owned by a shared_ptr.
  std::weak_ptr<void> weakSelf() { return std::weak_ptr<void>(weak_from_this()); }

 protected:
  // Hooks around first-responder changes (text fields begin and end editing here).
  virtual bool shouldResignFirstResponder() { return true; }
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}
};

}  // namespace velk::platform::ui
