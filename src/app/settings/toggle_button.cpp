/*
 * Builds the settings toggles, whose value lives in the button's tag; showToggle writes the tag
 * along with the picture, and toggleIsOn reads it back.
 */
#include "app/settings/toggle_button.h"

#include "platform/ui/image_store.h"

namespace velk {

using namespace platform::ui;

std::shared_ptr<Button> makeToggleButton(const std::string& identifier, std::function<void(Button&)> action) {
  auto button = std::make_shared<Button>(Rect(0, 0, kToggleWidth, kToggleHeight));
  button->setIdentifier(identifier);
  button->addAction(kControlEventTouchUpInside, [action = std::move(action)](Control& sender) {
    // An empty action is skipped, and the cast holds because the sender is the button the action
    // was added to.
    if (action) action(static_cast<Button&>(sender));
  });
  return button;
}

void showToggle(Button& toggle, bool on) {
  toggle.setImage(imageNamed(on ? kToggleOnImage : kToggleOffImage));
  toggle.setTag(on ? 1 : 0);
}

bool toggleIsOn(const Button& toggle) { return toggle.tag() != 0; }

}  // namespace velk
