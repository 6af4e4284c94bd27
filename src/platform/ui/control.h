// The base of buttons, sliders, text fields and segmented controls: state (enabled, selected,
// highlighted), finger tracking, and actions run for control events.
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/view.h"

namespace velk::platform::ui {

enum ControlState : unsigned {
  kControlStateNormal = 0,
  kControlStateHighlighted = 1,
  kControlStateDisabled = 2,
  kControlStateSelected = 4,
};

enum ControlEvent : unsigned {
  kControlEventTouchDown = 1u << 0,
  kControlEventTouchDownRepeat = 1u << 1,
  kControlEventTouchDragInside = 1u << 2,
  kControlEventTouchDragOutside = 1u << 3,
  kControlEventTouchUpInside = 1u << 6,
  kControlEventTouchUpOutside = 1u << 7,
  kControlEventTouchCancel = 1u << 8,
  kControlEventValueChanged = 1u << 12,
  kControlEventEditingDidBegin = 1u << 16,
  kControlEventEditingChanged = 1u << 17,
  kControlEventEditingDidEnd = 1u << 18,
  kControlEventEditingDidEndOnExit = 1u << 19,
};

class Control : public View {
 public:
  using Action = std::function<void(Control& sender)>;

  explicit Control(const Rect& frame = Rect()) : View(frame) {}

  // Runs action for each of the events (a bit set of ControlEvent).
  void addAction(unsigned events, Action action);
  void removeAllActions() { actions_.clear(); }
  // Runs the actions registered for any of the events, in the order they were added.
  void sendActions(unsigned events);

  bool isEnabled() const { return enabled_; }
  virtual void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected) { selected_ = selected; }
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
  // The current state bits (ControlState).
  unsigned state() const;
  bool isTracking() const { return tracking_; }

  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;

 protected:
  // Tracking hooks: a control that returns false from beginTracking ignores the touch.
  virtual bool beginTracking(const Touch& t);
  virtual bool continueTracking(const Touch& t);
  virtual void endTracking(const Touch& t);
  virtual void cancelTracking();
  // Whether a touch counts as inside for the up-inside/up-outside decision (70 points of slop).
  bool touchIsInside(const Touch& t) const;

 private:
  struct Entry {
    unsigned events;
    Action action;
  };
  std::vector<Entry> actions_;
  bool enabled_ = true;
  bool selected_ = false;
  bool highlighted_ = false;
  bool tracking_ = false;
};

}  // namespace velk::platform::ui
