// The layer that shows an alert or an action sheet: it covers the key window (so nothing below
// takes touches), dims it, and holds the alert box centred or the sheet along the bottom edge, in
// the interface orientation.
#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace velk::platform::ui {

class AlertView;
class ActionSheet;

class ModalOverlay : public View {
 public:
  enum class Placement { Center, Bottom };

  ModalOverlay(std::shared_ptr<View> content, Placement placement);

  View* content() const { return content_.get(); }
  Placement placement() const { return placement_; }
  // Shows the overlay on top of the key window; false without one.
  bool show();
  void dismiss();
  // Puts the content in place for the overlay's size.
  void placeContent();
  void layoutSubviews() override { placeContent(); }

 private:
  std::shared_ptr<View> content_;
  Placement placement_;
};

// The topmost alert or sheet shown in a window, or null.
ModalOverlay* topModalOverlay(View& window);
AlertView* topAlert(View& window);
ActionSheet* topActionSheet(View& window);

}  // namespace velk::platform::ui
