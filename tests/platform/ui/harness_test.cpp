// The harness itself: views named by identifier, found by identifier or shown text, bar items
// tapped, the one device-kind setting, and keys dropped while touches are ignored.
#include <gtest/gtest.h>

#include "platform/ui/toolbar.h"

#include "platform/device/device.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/device.h"
#include "platform/ui/describe.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/screen.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

// A screen with named outlets, as screens build them in loadView.
class Named : public ViewController {
 public:
  std::shared_ptr<Label> lbTitle;
  std::shared_ptr<Button> btnGo;
  std::shared_ptr<Label> lbHidden;
  std::shared_ptr<TextField> tfName;
  // Counts touch-up-inside actions on btnGo, raised by the action added in loadView.
  int taps = 0;

 protected:
  // The base loadView runs first, and the four outlets are then added to view() as subviews in
  // this order.
  void loadView() override {
    ViewController::loadView();
    lbTitle = std::make_shared<Label>(Rect(10, 10, 200, 30));
    lbTitle->setIdentifier("lbTitle");
    lbTitle->setText("Hello");
    btnGo = std::make_shared<Button>(Rect(10, 60, 100, 40));
    btnGo->setIdentifier("btnGo");
    btnGo->setTitle("Go", kControlStateNormal);
    // The lambda captures this, so each touch-up-inside on the button increments this screen's
    // taps.
    btnGo->addAction(kControlEventTouchUpInside, [this](Control&) { ++taps; });
    lbHidden = std::make_shared<Label>(Rect(10, 110, 200, 30));
    lbHidden->setIdentifier("lbHidden");
    lbHidden->setText("Secret");
    // Hidden, so that the test can show find() still returns it by identifier while findText()
    // does not return it.
    lbHidden->setHidden(true);
    tfName = std::make_shared<TextField>(Rect(10, 150, 200, 30));
    tfName->setIdentifier("tfName");
    for (auto& v : std::vector<std::shared_ptr<View>>{lbTitle, btnGo, lbHidden, tfName}) view().addSubview(v);
  }
};

// find and findText return raw pointers, so each result is compared with the outlet's get().
TEST(Harness, FindsViewsByIdentifierAndShownText) {
  UiHarness h;
  auto screen = std::make_shared<Named>();
  h.show(screen);

  EXPECT_EQ(h.find<Label>("lbTitle"), screen->lbTitle.get());
  EXPECT_EQ(h.find("btnGo"), screen->btnGo.get());
  // The type must match too.
  EXPECT_EQ(h.find<Button>("lbTitle"), nullptr);
  EXPECT_EQ(h.find("nothing"), nullptr);
  // Hidden views are found by identifier (a test may check they are hidden) but not by text.
  EXPECT_EQ(h.find<Label>("lbHidden"), screen->lbHidden.get());
  // "Secret" is shown only by the hidden label, so the lookup by text comes back empty.
  EXPECT_EQ(h.findText("Secret"), nullptr);
  EXPECT_EQ(h.findText("Hello"), screen->lbTitle.get());
  EXPECT_EQ(h.findText("Go"), screen->btnGo.get());

  // tap reports whether the touch reached the button. ASSERT stops the test if it did not, before
  // the tap count is checked.
  ASSERT_TRUE(h.tap(*h.find<Button>("btnGo")));
  EXPECT_EQ(screen->taps, 1);
  // describe() names the views.
  EXPECT_NE(h.describe().find("Label (10,10,200,30) id=lbTitle \"Hello\""), std::string::npos) << h.describe();
}

// Covers three ways to reach an item: a system Done item held by reference, a left item found
// through its custom view's identifier, and a toolbar item found by its title.
TEST(Harness, TapsBarItemsByItemTitleOrIdentifier) {
  UiHarness h;
  auto root = std::make_shared<ViewController>();
  auto nav = std::make_shared<NavigationController>(root);
  int done = 0, custom = 0, tool = 0;
  auto doneItem = BarButtonItem::withSystemItem(BarButtonItem::SystemItem::Done, [&](BarButtonItem&) { ++done; });
  root->navigationItem().setRightBarButtonItem(doneItem);
  auto btnEdit = std::make_shared<Button>(Rect(0, 0, 30, 30));
  btnEdit->setIdentifier("btnEdit");
  btnEdit->addAction(kControlEventTouchUpInside, [&](Control&) { ++custom; });
  root->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(btnEdit));
  root->setToolbarItems({BarButtonItem::withTitle("Sort", BarButtonItem::Style::Bordered, [&](BarButtonItem&) { ++tool; })});
  // Shows the toolbar so the "Sort" item sits on a visible bar. The loose item below shows that
  // tapBarItem refuses items no bar shows.
  nav->setToolbarHidden(false);
  h.show(nav);

  EXPECT_TRUE(h.tapBarItem(*doneItem));
  EXPECT_TRUE(h.tapBarItem("btnEdit"));
  EXPECT_TRUE(h.tapBarItem("Sort"));
  // No bar shows an item with this title or identifier, so tapBarItem returns false and no counter
  // moves.
  EXPECT_FALSE(h.tapBarItem("Missing"));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(custom, 1);
  EXPECT_EQ(tool, 1);
  // An item no bar shows cannot be tapped.
  auto loose = BarButtonItem::withTitle("Loose", BarButtonItem::Style::Plain, [&](BarButtonItem&) { ++done; });
  // Its action would bump done. The unchanged count of 1 afterwards proves the action never ran.
  EXPECT_FALSE(h.tapBarItem(*loose));
  EXPECT_EQ(done, 1);
}

TEST(Harness, AnItemTurnedOffAndOnAgainKeepsItsPlaceInTheToolbar) {
  UiHarness h;
  auto root = std::make_shared<ViewController>();
  auto bar = std::make_shared<Toolbar>(Rect(0, 436, 320, 44));
  root->view().addSubview(bar);
  int sort = 0, refresh = 0;
  auto sortItem = BarButtonItem::withTitle("Sort", BarButtonItem::Style::Bordered, [&](BarButtonItem&) { ++sort; });
  auto refreshItem =
      BarButtonItem::withTitle("Refresh", BarButtonItem::Style::Bordered, [&](BarButtonItem&) { ++refresh; });
  bar->setItems({sortItem, refreshItem});
  h.show(root);
  // The frame is recorded after show() has laid out the toolbar, as the baseline for the disable
  // and enable round trip.
  const Rect placed = refreshItem->itemView()->frame();
  refreshItem->setEnabled(false);
  refreshItem->setEnabled(true);
  // Forces layout before the comparison, so any move caused by toggling enabled would show up in
  // the frame.
  h.window().layoutIfNeeded();
  EXPECT_EQ(refreshItem->itemView()->frame(), placed);
  EXPECT_TRUE(h.tapBarItem(*sortItem));
  EXPECT_TRUE(h.tapBarItem(*refreshItem));
  EXPECT_EQ(sort, 1);
  EXPECT_EQ(refresh, 1);
}

TEST(Harness, OneDeviceKindSettingReachesEverySource) {
  // Constructing the harness with Pad sets the device idiom, the screen and the window together:
  // 768 by 1024.
  UiHarness h(device::DeviceKind::Pad);
  EXPECT_TRUE(device::isPadIdiom());
  EXPECT_EQ(Device::current().userInterfaceIdiom(), UserInterfaceIdiom::Pad);
  EXPECT_EQ(Screen::main().bounds().size, (Size{768, 1024}));
  EXPECT_EQ(h.window().bounds().size, (Size{768, 1024}));
  auto vc = std::make_shared<ViewController>();
  h.show(vc);
  // The status bar takes 20 points: y is 20 and the height is 1024 - 20 = 1004.
  EXPECT_EQ(vc->view().frame(), Rect(0, 20, 768, 1004));

  // Changing the kind after show() also lays out the shown view again: 568 - 20 = 548 tall, 320
  // wide.
  h.setDeviceKind(device::DeviceKind::TallPhone);
  EXPECT_FALSE(device::isPadIdiom());
  EXPECT_EQ(Device::current().userInterfaceIdiom(), UserInterfaceIdiom::Phone);
  EXPECT_EQ(device::mainScreenBounds().height, 568);
  EXPECT_EQ(Screen::main().bounds().size, (Size{320, 568}));
  EXPECT_EQ(vc->view().frame(), Rect(0, 20, 320, 548));
}

TEST(Harness, DeviceKindIsAPhoneAgainAfterTheHarness) {
  { UiHarness h(device::DeviceKind::Pad); }
  UiHarness h;
  EXPECT_FALSE(device::isPadIdiom());
  EXPECT_EQ(Device::current().userInterfaceIdiom(), UserInterfaceIdiom::Phone);
}

TEST(Harness, KeysAreDroppedWhileInteractionIsIgnored) {
  UiHarness h;
  auto screen = std::make_shared<Named>();
  h.show(screen);
  ASSERT_TRUE(screen->tfName->becomeFirstResponder());
  EXPECT_TRUE(h.type("ab"));
  // While interaction is ignored, type, backspace and pressReturn return false and leave the text
  // alone. That is why it ends as "abe" and not "abcde".
  h.app().beginIgnoringInteractionEvents();
  EXPECT_FALSE(h.type("cd"));
  EXPECT_FALSE(h.backspace());
  EXPECT_FALSE(h.pressReturn());
  h.app().endIgnoringInteractionEvents();
  EXPECT_TRUE(h.type("e"));
  EXPECT_EQ(screen->tfName->text(), "abe");
}

}  // namespace
}  // namespace velk::platform::ui
