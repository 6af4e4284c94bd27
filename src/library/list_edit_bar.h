// The edit button and toolbar of a screen over a list (the browser, the favourite streams).
#pragma once

#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/toolbar.h"

namespace velk {

class JListViewController;

// The edit button's tap: edit mode off, or on when the list has rows to mark; the button shows
// "undo.png" in edit mode and "edit.png" otherwise (animation "change edit icon"). Answers the
// list's mode afterwards.
bool toggleListEditMode(JListViewController& list, platform::ui::Button& editButton);

// The toolbar drops out (animation "switch toolbar1"), takes the items and comes back ("switch
// toolbar2").
void swapToolbarItems(platform::ui::Toolbar& toolbar, std::vector<platform::ui::BarButtonItemPtr> items);

}  // namespace velk
