// Pieces the browser and its two modal screens share: the back button, the placement of the
// text-entry box above the keyboard, and the check of a name typed for a file or folder.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/orientation.h"
#include "platform/ui/text_field.h"

namespace velk {

// A custom button with "btnback.png", 85 by 34, a light grey title in the system font of size 12,
// centred, touch glow on, titled with the text of "BtnBack"; touch-up-inside runs the action.
std::shared_ptr<platform::ui::Button> makeBackButton(const platform::ui::EdgeInsets& title_insets,
                                                     std::function<void()> action);

// The bar of a modal screen: "topbar.png" behind it, the screen's item on it, and on the item's
// left a back button (title insets 10 left and 2 right) that runs `back`. Returns that item.
platform::ui::BarButtonItemPtr setUpModalBar(platform::ui::NavigationBar& bar, platform::ui::NavigationItem& item,
                                             std::function<void()> back);

// The app's background picture (the hub's appBg), which the modal screens show behind their
// content; null without one.
platform::ui::ImagePtr appBackgroundImage();

// A label in the system font over a clear background.
std::shared_ptr<platform::ui::Label> makeClearLabel(const platform::ui::Rect& frame, float font_size,
                                                    const platform::ui::Color& color);
// A button with a white bold title, centred.
std::shared_ptr<platform::ui::Button> makeTitleButton(const platform::ui::Rect& frame, const std::string& title);

// The text-entry box (new folder names, new names): a title, a field and a done button; hidden
// until opened. It spans a phone's screen less a margin and is a centred panel on a pad; it stays
// centred when the screen of the given width turns.
struct EntryBox {
  std::shared_ptr<platform::ui::View> view;
  std::shared_ptr<platform::ui::Label> title;
  std::shared_ptr<platform::ui::TextField> field;
  std::shared_ptr<platform::ui::Button> done;
};
EntryBox makeEntryBox(float screen_width, std::function<void()> done_action);
// Opens the box titled `title` with the field holding `text` and the keyboard.
void openEntryBox(const EntryBox& box, const std::string& title, const std::string& text,
                  platform::ui::InterfaceOrientation interface);
// Hides the box, puts the keyboard away and places the box.
void closeEntryBox(const EntryBox& box, platform::ui::InterfaceOrientation interface);
// The message that refuses a name typed into the box because it holds control characters (the
// text of "TxtNameControlChars"); "" for any other name. A name that would leave its folder is
// refused without a message, like a failed rename.
std::string entryNameRefusal(const std::string& name);
// Places the box for its state (animation block "input", its y only).
void placeEntryBox(const EntryBox& box, platform::ui::InterfaceOrientation interface);

// "%d %@" with the count and the text of the singular key (a count of at most 1) or the plural.
std::string countText(int count, const char* one_key, const char* many_key);
// The row index a row's button carries as its title for the disabled state.
std::optional<int> rowFromButtonTitle(const platform::ui::Button& button);

// The y of the entry box: above the keyboard while shown, off the screen (480) while hidden.
// `status_bar` is the status bar's orientation, `interface` the screen's.
float inputBoxY(bool shown, platform::ui::InterfaceOrientation status_bar,
                platform::ui::InterfaceOrientation interface);

// The path of a folder as the details screen shows it: the path split at "/" less its first
// five parts (the empty part before the leading "/" counts), joined with "/".
std::string detailPathLine(const std::string& path);

}  // namespace velk
