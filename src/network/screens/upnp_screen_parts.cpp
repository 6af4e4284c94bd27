/*
 * Builds the UPnP title label on a given controller and restores that controller's navigation bar
 * height.
 */
#include "network/screens/upnp_screen_parts.h"

#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"

namespace velk {

using namespace platform::ui;

namespace {
constexpr float kBarHeight = 44;
}  // namespace

std::shared_ptr<Label> installUpnpTitleLabel(ViewController& screen, float width) {
  // The caller sets the label's width; only its x, y and height are fixed here.
  auto label = std::make_shared<Label>(Rect(0, 11, width, 21));
  label->setFont(Font::named("Helvetica-Bold", 18));
  label->setBackgroundColor(Color::clear());
  label->setOpaque(false);
  label->setTextColor(Color::whiteColor());
  label->setText("");
  label->setTextAlignment(TextAlignment::Left);
  label->setIdentifier("titleLabel");
  screen.setToolbarItems({BarButtonItem::withCustomView(label)});
  return label;
}

void resetUpnpBarHeight(ViewController& screen) {
  NavigationController* nav = screen.navigationController();
  // A controller that is not inside a navigation controller has no bar to resize, so nothing
  // changes.
  if (!nav) return;
  NavigationBar& bar = nav->navigationBar();
  Rect frame = bar.frame();
  frame.size.height = kBarHeight;
  bar.setFrame(frame);
}

}  // namespace velk
