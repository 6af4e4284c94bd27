// The settings toggles: plain buttons showing "son.png" when their setting is on and "soff.png"
// when off, with the value in their tag.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/button.h"

namespace velk {

constexpr const char* kToggleOnImage = "son.png";
constexpr const char* kToggleOffImage = "soff.png";
constexpr float kToggleWidth = 100;
constexpr float kToggleHeight = 50;

// A 100 x 50 toggle named `identifier` whose touch-up-inside runs `action` with the button.
std::shared_ptr<platform::ui::Button> makeToggleButton(const std::string& identifier,
                                                       std::function<void(platform::ui::Button&)> action);
// Shows the value: the picture and the tag (1 on, 0 off).
void showToggle(platform::ui::Button& toggle, bool on);
// The value a toggle shows.
bool toggleIsOn(const platform::ui::Button& toggle);

}  // namespace velk
