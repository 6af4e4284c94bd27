/*
 * Provides two helpers for a list screen's chrome. The first toggles the list's check mode and
 * swaps the edit button's icon inside one animation block. The second hides the toolbar below its
 * own height, replaces its items, and slides it back.
 */
#include "library/list_edit_bar.h"

#include "library/j_list_view_controller.h"
#include "platform/ui/animation.h"
#include "platform/ui/image_store.h"

namespace velk {

using namespace platform::ui;

bool toggleListEditMode(JListViewController& list, Button& editButton) {
  beginAnimations("change edit icon");
  if (list.checkMode()) {
    list.setEditMode(false);
    editButton.setImage(imageNamed("edit.png"));
  } else if (list.listItems() && !list.listItems()->empty()) {
    list.setEditMode(true);
    editButton.setImage(imageNamed("undo.png"));
  }
  commitAnimations();
  return list.checkMode();
}

void swapToolbarItems(Toolbar& toolbar, std::vector<BarButtonItemPtr> items) {
  const float h = toolbar.frame().height();
  beginAnimations("switch toolbar1");
  // The toolbar moves down by its own height, for example 44, then back up by 44, with the items
  // swapped between the two animations.
  toolbar.setFrame(toolbar.frame().offsetBy(0, h));
  commitAnimations();
  toolbar.setItems(std::move(items));
  beginAnimations("switch toolbar2");
  toolbar.setFrame(toolbar.frame().offsetBy(0, -h));
  commitAnimations();
}

}  // namespace velk
