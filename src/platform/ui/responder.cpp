/*
 * The default responder passes every touch and remote-control event to nextResponder and drops it
 * at the chain's end. A single global pointer names the first responder.
 */
#include "platform/ui/responder.h"

namespace velk::platform::ui {

namespace {
Responder* g_first = nullptr;  // main thread only
}

Responder::~Responder() {
  // Clearing the pointer on destruction keeps firstResponder from returning a destroyed object.
  if (g_first == this) g_first = nullptr;
}

void Responder::touchesBegan(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const Touch& t) {
  if (Responder* n = nextResponder()) n->touchesCancelled(t);
}
void Responder::remoteControlReceived(const RemoteControlEvent& e) {
  if (Responder* n = nextResponder()) n->remoteControlReceived(e);
}

Responder* Responder::firstResponder() { return g_first; }

bool Responder::becomeFirstResponder() {
  if (g_first == this) return true;
  if (!canBecomeFirstResponder()) return false;
  // The current first responder must agree to resign first; if it refuses, nothing changes and
  // this call fails.
  if (g_first && !g_first->resignFirstResponder()) return false;
  g_first = this;
  didBecomeFirstResponder();
  return true;
}

bool Responder::resignFirstResponder() {
  if (g_first != this) return true;
  if (!shouldResignFirstResponder()) return false;
  // The pointer is cleared before the hook runs, so the hook already sees no first responder.
  g_first = nullptr;
  didResignFirstResponder();
  return true;
}

}  // namespace velk::platform::ui
