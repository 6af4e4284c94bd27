/*
 * Gives the UPnP table screens their shared behaviour. installTitleLabel hides the toolbar and
 * makes a label, sized to the navigation view, the only toolbar item. resetBarHeight sets the
 * navigation bar back to 44 high, and both rotation callbacks call it. Each appearance clears any
 * row that is still selected.
 */
#include "network/screens/upnp_table_view_controller.h"

#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"

namespace velk {

using namespace platform::ui;

namespace {
constexpr float kBarHeight = 44;
}  // namespace

void UpnpTableViewController::installTitleLabel() {
  NavigationController* nav = navigationController();
  if (nav) nav->setToolbarHidden(true);
  // Without a navigation controller, the label takes the width of the screen's own view instead.
  const float width = nav ? nav->view().bounds().width() : view().bounds().width();
  titleLabel_ = std::make_shared<Label>(Rect(0, 11, width, 21));
  titleLabel_->setFont(Font::named("Helvetica-Bold", 18));
  titleLabel_->setBackgroundColor(Color::clear());
  titleLabel_->setOpaque(false);
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setText("");
  titleLabel_->setTextAlignment(TextAlignment::Left);
  titleLabel_->setIdentifier("titleLabel");
  setToolbarItems({BarButtonItem::withCustomView(titleLabel_)});
}

void UpnpTableViewController::resetBarHeight() {
  NavigationController* nav = navigationController();
  if (!nav) return;
  NavigationBar& bar = nav->navigationBar();
  Rect frame = bar.frame();
  frame.size.height = kBarHeight;
  bar.setFrame(frame);
}

// Called both before and after each rotation, so the bar is 44 high at both ends of the turn.
void UpnpTableViewController::willRotateToInterfaceOrientation(InterfaceOrientation, int64_t) { resetBarHeight(); }

void UpnpTableViewController::didRotateFromInterfaceOrientation(InterfaceOrientation) { resetBarHeight(); }

void UpnpTableViewController::viewWillAppear(bool animated) {
  TableViewController::viewWillAppear(animated);
  TableView& table = tableView();
  // Clears a selection left over from the last visit, with no animation.
  if (auto row = table.indexPathForSelectedRow()) table.deselectRow(*row, false);
}

}  // namespace velk
