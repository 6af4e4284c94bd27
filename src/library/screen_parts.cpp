#include "library/screen_parts.h"

#include "app/app_config.h"
#include "platform/ui/image_store.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {
constexpr float kKeyboardPortrait = 216;
constexpr float kKeyboardLandscape = 162;
constexpr float kKeyboardBarFromOs5 = 30;  // the keyboard's extra bar from OS version 5 on
constexpr float kBoxRoom = 96;
constexpr float kPadLift = 100;
constexpr float kPadLandscapeLift = 145;
constexpr float kHiddenY = 480;
constexpr size_t kHiddenPathParts = 5;
}  // namespace

std::shared_ptr<Button> makeBackButton(const EdgeInsets& title_insets, std::function<void()> action) {
  auto button = std::make_shared<Button>(Rect(0, 0, 85, 34));
  button->setBackgroundImage(imageNamed("btnback.png"));
  button->titleLabel().setFont(Font::system(12));
  button->titleLabel().setTextAlignment(TextAlignment::Center);
  button->setTitleColor(Color::lightGray());
  button->setTitleEdgeInsets(title_insets);
  button->setShowsTouchWhenHighlighted(true);
  button->setTitle(localizedString("BtnBack"));
  button->addAction(kControlEventTouchUpInside, [action = std::move(action)](Control&) {
    if (action) action();
  });
  return button;
}

float inputBoxY(bool shown, InterfaceOrientation status_bar, InterfaceOrientation interface) {
  if (!shown) return kHiddenY;
  float keyboard = isLandscape(status_bar) ? kKeyboardLandscape : kKeyboardPortrait;
  if (AppConfig::getIOSVersion() >= 5) keyboard += kKeyboardBarFromOs5;
  const bool pad = AppConfig::isPad();
  const float screen = isLandscape(interface) ? (pad ? 768 : 320) : (pad ? 1024 : 480);
  float y = screen - (keyboard + kBoxRoom);
  if (pad) {
    y -= kPadLift;
    if (isLandscape(status_bar)) y -= kPadLandscapeLift;
  }
  return y;
}

std::string detailPathLine(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string line;
  for (size_t i = kHiddenPathParts; i < parts.size(); ++i) {
    if (i > kHiddenPathParts) line += '/';
    line += parts[i];
  }
  return line;
}

}  // namespace velk
