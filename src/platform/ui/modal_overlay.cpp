#include "platform/ui/modal_overlay.h"

#include "platform/core/log.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace velk::platform::ui {

ModalOverlay::ModalOverlay(std::shared_ptr<View> content, Placement placement)
    : content_(std::move(content)), placement_(placement) {
  setBackgroundColor(Color(0, 0, 0, 0.4f));
  setOpaque(false);
  addSubview(content_);
}

bool ModalOverlay::show() {
  Window* window = Application::shared().keyWindow();
  if (!window) {
    logf("%s: no key window to show in", content_->className().c_str());
    return false;
  }
  window->addOverlay(sharedView());
  window->layoutControllerViews();
  placeContent();
  return true;
}

void ModalOverlay::dismiss() { removeFromSuperview(); }

void ModalOverlay::placeContent() {
  const Rect b = bounds();
  Rect f = content_->frame();
  if (placement_ == Placement::Center) {
    content_->setCenter(Point{b.midX(), b.midY()});
  } else {
    // Anchored to the bottom edge, as wide as the screen.
    content_->setBounds(Rect(content_->bounds().origin, Size{b.width(), f.height()}));
    content_->setCenter(Point{b.midX(), b.maxY() - f.height() / 2});
  }
}

ModalOverlay* topModalOverlay(View& window) {
  for (auto it = window.subviews().rbegin(); it != window.subviews().rend(); ++it)
    if (auto* o = dynamic_cast<ModalOverlay*>(it->get())) return o;
  return nullptr;
}

AlertView* topAlert(View& window) {
  ModalOverlay* o = topModalOverlay(window);
  return o ? dynamic_cast<AlertView*>(o->content()) : nullptr;
}

ActionSheet* topActionSheet(View& window) {
  ModalOverlay* o = topModalOverlay(window);
  return o ? dynamic_cast<ActionSheet*>(o->content()) : nullptr;
}

}  // namespace velk::platform::ui
