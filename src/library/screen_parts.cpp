/*
 * Builds the parts shared by the browser screens: a back button, a modal navigation bar, clear
 * labels, title buttons, and a hidden text-entry box holding a title, a field and a Done button.
 * openEntryBox and closeEntryBox show or hide the box, give or take keyboard focus, and then call
 * placeEntryBox, which animates the box to the y that inputBoxY computes: above the keyboard when
 * shown, kHiddenY when hidden. Smaller helpers format counts, read a row number kept as a button's
 * disabled-state title, refuse entry names holding control characters, and shorten paths for the
 * details screen.
 */
#include "library/screen_parts.h"

#include <algorithm>
#include <cstdlib>

#include "app/app_config.h"
#include "app/app_hub.h"
#include "platform/core/strformat.h"
#include "platform/fs/entry_names.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/image_store.h"
#include "platform/ui/string_table.h"

namespace velk {

using namespace platform::ui;

namespace {
// Keyboard heights in points, to which inputBoxY adds kKeyboardBarFromOs5 from OS version 5 on.
constexpr float kKeyboardPortrait = 216;
constexpr float kKeyboardLandscape = 162;
constexpr float kKeyboardBarFromOs5 = 30;  // the keyboard's extra bar from OS version 5 on
constexpr float kBoxRoom = 96;
constexpr float kPadLift = 100;
constexpr float kPadLandscapeLift = 145;
// The y given to a hidden box.
constexpr float kHiddenY = 480;
// Leading path parts that detailPathLine leaves out; a leading "/" makes the first part empty.
constexpr size_t kHiddenPathParts = 5;
constexpr float kEntryBoxHeight = 96;
constexpr float kEntryBoxMargin = 10;
// On a pad the box is a panel of this width in the middle of the screen (either way up), not a
// strip across it.
constexpr float kPadEntryBoxWidth = 540;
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
  // The action is moved into the handler, and an empty function makes the tap do nothing.
  button->addAction(kControlEventTouchUpInside, [action = std::move(action)](Control&) {
    if (action) action();
  });
  return button;
}

BarButtonItemPtr setUpModalBar(NavigationBar& bar, NavigationItem& item, std::function<void()> back) {
  auto button = BarButtonItem::withCustomView(makeBackButton(EdgeInsets{0, 10, 0, 2}, std::move(back)));
  item.setLeftBarButtonItem(button);
  bar.setBackgroundImage(imageNamed("topbar.png"));
  bar.pushNavigationItem(&item);
  return button;
}

ImagePtr appBackgroundImage() {
  AppHub* hub = AppConfig::getCurrentInstance();
  // Without a current hub there is no background, and null is returned.
  return hub ? hub->appBg() : nullptr;
}

std::shared_ptr<Label> makeClearLabel(const Rect& frame, float font_size, const Color& color) {
  auto label = std::make_shared<Label>(frame);
  label->setFont(Font::system(font_size));
  label->setTextColor(color);
  label->setBackgroundColor(Color::clear());
  label->setOpaque(false);
  return label;
}

std::shared_ptr<Button> makeTitleButton(const Rect& frame, const std::string& title) {
  auto button = std::make_shared<Button>(frame);
  button->setTitle(title);
  button->setTitleColor(Color::whiteColor());
  button->titleLabel().setFont(Font::boldSystem(14));
  button->titleLabel().setTextAlignment(TextAlignment::Center);
  return button;
}

EntryBox makeEntryBox(float screen_width, std::function<void()> done_action) {
  EntryBox box;
  // On a pad 1024 wide, w = min(560, 1024) = 560, so the box's x is (1024 − 560) / 2 + 10 = 242
  // and its width 540; on a phone 320 wide, w = 320, x is 10 and the width 300.
  const float w = AppConfig::isPad() ? std::min(kPadEntryBoxWidth + 2 * kEntryBoxMargin, screen_width) : screen_width;
  box.view = std::make_shared<View>(Rect((screen_width - w) / 2 + kEntryBoxMargin, kHiddenY, w - 2 * kEntryBoxMargin,
                                         kEntryBoxHeight));
  // Centred under every turn of the device (its y is placed for the keyboard).
  box.view->setAutoresizingMask(kAutoresizingFlexibleLeftMargin | kAutoresizingFlexibleRightMargin);
  box.view->setBackgroundColor(Color::white(0.15f, 0.95f));
  box.view->layer().cornerRadius = 8;
  // Child frames use the box's own coordinates but are computed from w, which is 20 wider than the
  // box: the field spans 10 to w − 100 and Done spans w − 90 to w − 30.
  box.title = makeClearLabel(Rect(10, 6, w - 40, 22), 15, Color::whiteColor());
  box.field = std::make_shared<TextField>(Rect(10, 34, w - 110, 30));
  box.field->setBorderStyle(TextBorderStyle::RoundedRect);
  box.field->setBackgroundColor(Color::whiteColor());
  box.done = makeTitleButton(Rect(w - 90, 32, 60, 34), "");
  box.done->setBackgroundImage(imageNamed("barbtnbg.png"));
  box.done->addAction(kControlEventTouchUpInside, [action = std::move(done_action)](Control&) {
    if (action) action();
  });
  box.view->addSubview(box.title);
  box.view->addSubview(box.field);
  box.view->addSubview(box.done);
  box.view->setHidden(true);
  box.view->setIdentifier("inputView");
  box.title->setIdentifier("inputTitle");
  box.field->setIdentifier("inputBox");
  box.done->setIdentifier("btnDone");
  return box;
}

void openEntryBox(const EntryBox& box, const std::string& title, const std::string& text,
                  InterfaceOrientation interface) {
  box.view->setHidden(false);
  box.title->setText(title);
  box.field->setText(text);
  box.field->becomeFirstResponder();
  // Unhidden before placing, so placeEntryBox treats the box as shown and lifts it above the
  // keyboard.
  placeEntryBox(box, interface);
}

void closeEntryBox(const EntryBox& box, InterfaceOrientation interface) {
  box.view->setHidden(true);
  box.field->resignFirstResponder();
  // Hidden before placing, so placeEntryBox moves it back down to kHiddenY.
  placeEntryBox(box, interface);
}

void placeEntryBox(const EntryBox& box, InterfaceOrientation interface) {
  beginAnimations("input");
  Rect frame = box.view->frame();
  // The keyboard height follows the status-bar orientation, while the screen height follows the
  // given interface orientation.
  frame.origin.y = inputBoxY(!box.view->isHidden(), Application::shared().statusBarOrientation(), interface);
  box.view->setFrame(frame);
  commitAnimations();
}

std::string countText(int count, const char* one_key, const char* many_key) {
  // Both 0 and 1 take the singular key, so 0 gives "0 " followed by one_key's text.
  return strformat("%d %s", count, localizedString(count <= 1 ? one_key : many_key).c_str());
}

std::optional<int> rowFromButtonTitle(const Button& button) {
  const std::string title = button.titleForState(kControlStateDisabled);
  char* end = nullptr;
  const long row = std::strtol(title.c_str(), &end, 10);
  // Only a whole decimal title from 0 to INT32_MAX counts: "12" gives 12, strtol also accepts
  // leading spaces as in " 12", and "", "12a" or "-1" give nothing.
  if (title.empty() || *end != '\0' || row < 0 || row > INT32_MAX) return std::nullopt;
  return static_cast<int>(row);
}

float inputBoxY(bool shown, InterfaceOrientation status_bar, InterfaceOrientation interface) {
  if (!shown) return kHiddenY;
  float keyboard = isLandscape(status_bar) ? kKeyboardLandscape : kKeyboardPortrait;
  if (AppConfig::getIOSVersion() >= 5) keyboard += kKeyboardBarFromOs5;
  const bool pad = AppConfig::isPad();
  // Screen height in points for the orientation: 320 or 480 on a phone, 768 or 1024 on a pad.
  const float screen = isLandscape(interface) ? (pad ? 768 : 320) : (pad ? 1024 : 480);
  // A portrait phone from OS 5 on has a keyboard of 216 + 30 = 246, so y = 480 − (246 + 96) = 138;
  // a landscape pad has 162 + 30 = 192, so y = 768 − 288 − 100 − 145 = 235.
  float y = screen - (keyboard + kBoxRoom);
  if (pad) {
    y -= kPadLift;
    if (isLandscape(status_bar)) y -= kPadLandscapeLift;
  }
  return y;
}

std::string entryNameRefusal(const std::string& name) {
  // Only control characters give a refusal text here; any other fault, or none, gives the empty
  // string, meaning this check refuses nothing.
  if (platform::fs::newEntryNameFault(name) != platform::fs::NewNameFault::ControlCharacter) return {};
  return platform::ui::localizedString("TxtNameControlChars");
}

std::string detailPathLine(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t slash = path.find('/', start);
    // Every "/" splits, so empty parts are kept: "/a/b" gives "", "a" and "b".
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string line;
  // "/a/b/c/d/e/f.mp4" splits into "", a, b, c, d, e and f.mp4; starting at index 5 gives
  // "e/f.mp4", and a path of five parts or fewer gives "".
  for (size_t i = kHiddenPathParts; i < parts.size(); ++i) {
    if (i > kHiddenPathParts) line += '/';
    line += parts[i];
  }
  return line;
}

}  // namespace velk
