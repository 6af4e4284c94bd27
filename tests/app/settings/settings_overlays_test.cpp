// The background chooser and the sleep timer screen over the settings screen: fading in and out,
// taking touches only while shown, and what their rows store.
#include <gtest/gtest.h>

#include "app/data_helper.h"
#include "app/settings/settings_scene.h"
#include "app/settings/toggle_button.h"
#include "platform/device/external_address.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::ui::testing::UiHarness;
using test::SettingsScene;
using D = DataHelper;

// Both overlays are added to the settings view, fill its bounds, start at alpha 0 and have the
// settings controller as parentDel. At alpha 0 touches pass through to the settings. Once an
// overlay is shown at alpha 1 it blocks them, and after it is finished touches reach the settings
// again.
TEST(SettingsOverlays, FadedOutOverlaysTakeNoTouches) {
  UiHarness h;
  SettingsScene s(h);
  View& bg = s.settings->bgListSelector()->view();
  View& sleep = s.settings->sleepSetting()->view();
  EXPECT_EQ(bg.superview(), &s.settings->view());
  EXPECT_EQ(sleep.superview(), &s.settings->view());
  EXPECT_EQ(bg.frame(), s.settings->view().bounds());
  // The settings fill the browser's content area from its top, with no gap under the bar.
  EXPECT_EQ(s.settings->view().frame(), s.browser->contentView().bounds());
  EXPECT_EQ(bg.alpha(), 0);
  EXPECT_EQ(sleep.alpha(), 0);
  EXPECT_EQ(s.settings->bgListSelector()->parentDel(), s.settings.get());
  EXPECT_EQ(s.settings->sleepSetting()->parentDel(), s.settings.get());
  // Touches go through the transparent overlays to the settings.
  h.cellAt(s.table(), IndexPath{0, 0});
  // Both overlays cover this switch, yet the tap reaches it because they are transparent;
  // "useipod" goes from its default on to off.
  ASSERT_TRUE(h.tap(s.settings->switchDefaultPlayer()));
  EXPECT_FALSE(D::useIpod());

  // The sleep timer screen fades in over 0.5 s and then covers the settings.
  s.browser->showBackBtn(false);
  // The sleep row sets the overlay's alpha to 1 at once and records a 500 ms fade from 0.
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{6, 0}));
  EXPECT_EQ(sleep.alpha(), 1);
  ASSERT_FALSE(sleep.animations().empty());
  EXPECT_EQ(sleep.animations().back().duration_ms, 500);
  EXPECT_EQ(sleep.animations().back().from_alpha, 0);
  EXPECT_TRUE(s.browser->btnBackOrigin().isHidden()) << "the back button is shown only on a pad";
  h.cellAt(s.table(), IndexPath{0, 0});
  // The tap fails because the sleep screen now covers the settings, and the setting stays off.
  EXPECT_FALSE(h.tap(s.settings->switchDefaultPlayer()));
  EXPECT_FALSE(D::useIpod());
  s.settings->setSleepFinished();
  EXPECT_EQ(sleep.alpha(), 0);
  // The tap is tried only after the 500 ms fade-out has run, and then turns "useipod" back on.
  h.advance(500);
  ASSERT_TRUE(h.tap(s.settings->switchDefaultPlayer()));
  EXPECT_TRUE(D::useIpod());

  // The same for the background chooser.
  platform::device::clearOpenedExternalAddresses();
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{5, 0}));
  EXPECT_EQ(bg.alpha(), 1);
  // While the background chooser is shown, the rate row below it takes no tap, so no address is
  // opened.
  EXPECT_FALSE(h.tapRow(s.table(), IndexPath{7, 0}));
  EXPECT_TRUE(platform::device::openedExternalAddresses().empty());
  s.settings->selectBgFinished();
  EXPECT_EQ(bg.alpha(), 0);
  // Here the rate row is tapped right after selectBgFinished, with no wait, and opens exactly one
  // address.
  EXPECT_TRUE(h.tapRow(s.table(), IndexPath{7, 0}));
  EXPECT_EQ(platform::device::openedExternalAddresses().size(), 1u);
}

// The sleep screen has one toggle row and five length rows. A length is stored in seconds as text:
// "30 mins" gives 1800 and "90 mins" gives 5400. Choosing a length leaves "usesleep" as it is,
// deselects the row and fades the screen out; the toggle inverts "usesleep" and leaves the screen
// open.
TEST(SettingsOverlays, SleepTimerRows) {
  UiHarness h;
  SettingsScene s(h);
  SleepSettingController& sleep = *s.settings->sleepSetting();
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{6, 0}));
  TableView& t = sleep.sleepTable();
  ASSERT_EQ(t.numberOfSections(), 2);
  ASSERT_EQ(t.numberOfRows(0), 1);
  ASSERT_EQ(t.numberOfRows(1), 5);
  EXPECT_EQ(t.rectForRow(IndexPath{0, 0}).height(), 50);
  auto* background = dynamic_cast<ImageView*>(t.backgroundView().get());
  ASSERT_NE(background, nullptr);
  EXPECT_EQ(background->image()->name(), "Background0.png");
  const char* texts[] = {"10 mins", "20 mins", "30 mins", "60 mins", "90 mins"};
  for (int r = 0; r < 5; ++r) {
    TableViewCell* cell = h.cellAt(t, IndexPath{1, r});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel().text(), texts[r]);
    EXPECT_EQ(cell->textLabel().textColor(), Color::whiteColor());
  }
  TableViewCell* first = h.cellAt(t, IndexPath{0, 0});
  EXPECT_EQ(first->textLabel().text(), "TxtUseSleep");
  EXPECT_EQ(first->selectionStyle(), CellSelectionStyle::None);
  EXPECT_TRUE(sleep.switchSleep().isDescendantOf(first));
  // The same frame as the main screen's toggles on a 320-wide phone: 130 from the right edge, 100
  // wide, full row height.
  EXPECT_EQ(sleep.switchSleep().frame(), Rect(320 - 130, 0, 100, 50));
  EXPECT_EQ(SettingsScene::picture(sleep.switchSleep()), "soff.png");

  // Choosing "30 mins" with the timer off: the length is stored, the timer stays off, the screen
  // fades out.
  ASSERT_TRUE(h.tapRow(t, IndexPath{1, 2}));
  // The third row, "30 mins", is 30 × 60 = 1800 seconds.
  EXPECT_EQ(D::getSleepValue(), 1800);
  EXPECT_EQ(SettingsScene::store()->stringForKey("sleep"), "1800");
  EXPECT_FALSE(D::useSleep());
  EXPECT_EQ(sleep.view().alpha(), 0);
  EXPECT_FALSE(t.indexPathForSelectedRow());

  // The toggle inverts "usesleep".
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{6, 0}));
  h.cellAt(t, IndexPath{0, 0});
  ASSERT_TRUE(h.tap(sleep.switchSleep()));
  EXPECT_TRUE(D::useSleep());
  h.cellAt(t, IndexPath{0, 0});
  EXPECT_EQ(SettingsScene::picture(sleep.switchSleep()), "son.png");
  EXPECT_TRUE(toggleIsOn(sleep.switchSleep()));
  EXPECT_EQ(sleep.view().alpha(), 1) << "the toggle does not close the screen";
  ASSERT_TRUE(h.tap(sleep.switchSleep()));
  EXPECT_FALSE(D::useSleep());
  // "90 mins" is 90 × 60 = 5400 seconds, and this row is taken while the screen is still open.
  ASSERT_TRUE(h.tapRow(t, IndexPath{1, 4}));
  EXPECT_EQ(D::getSleepValue(), 5400);
}

// The chooser lists seven backgrounds in rows 100 high with no separators. Each row has its
// 1-based number and a 64 × 96 thumbnail named after its 0-based index. Tapping row 5 stores index
// 5, passes 5 to the scene's hub, changes the preview and leaves the chooser shown.
TEST(SettingsOverlays, BackgroundChooserChangesTheAppBackground) {
  UiHarness h;
  SettingsScene s(h);
  BgListController& chooser = *s.settings->bgListSelector();
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{5, 0}));
  TableView& t = chooser.bgTable();
  ASSERT_EQ(t.numberOfRows(0), 7);
  EXPECT_EQ(t.rectForRow(IndexPath{0, 3}).height(), 100);
  EXPECT_EQ(t.separatorStyle(), SeparatorStyle::None);
  ASSERT_NE(chooser.viewBg().image(), nullptr);
  EXPECT_EQ(chooser.viewBg().image()->name(), "Background0.png");
  for (int r = 0; r < 7; ++r) {
    TableViewCell* cell = h.cellAt(t, IndexPath{0, r});
    ASSERT_NE(cell, nullptr);
    Label* number = nullptr;
    ImageView* thumbnail = nullptr;
    for (const auto& v : cell->contentView().subviews()) {
      if (auto* l = dynamic_cast<Label*>(v.get())) number = l;
      if (auto* i = dynamic_cast<ImageView*>(v.get())) thumbnail = i;
    }
    ASSERT_TRUE(number && thumbnail) << r;
    EXPECT_EQ(number->text(), std::to_string(r + 1));
    EXPECT_EQ(number->font(), Font::boldSystem(40));
    EXPECT_EQ(thumbnail->image()->name(), "Background" + std::to_string(r) + ".png");
    EXPECT_EQ(thumbnail->frame().size, (Size{64, 96}));
    EXPECT_EQ(thumbnail->layer().cornerRadius, 5);
    EXPECT_EQ(thumbnail->layer().borderWidth, 2);
    EXPECT_EQ(thumbnail->layer().borderColor, Color::whiteColor());
    // The thumbnail does not take touches, so touches on it are left to the row.
    EXPECT_FALSE(thumbnail->isUserInteractionEnabled());
  }
  ASSERT_TRUE(h.tapRow(t, IndexPath{0, 5}));
  EXPECT_EQ(D::getBgIndex(), 5);
  // The scene's hub got exactly one selection, and its value is the row tapped.
  EXPECT_EQ(s.hub.selected, std::vector<int>{5});
  EXPECT_EQ(chooser.viewBg().image()->name(), "Background5.png");
  EXPECT_FALSE(t.indexPathForSelectedRow());
  EXPECT_EQ(chooser.view().alpha(), 1) << "the chooser stays until the browser closes it";
}

// On a pad a row's number and thumbnail sit in the middle of the row (at the left on a phone),
// and stay there when the pad turns; the rows still choose.
TEST(SettingsOverlays, OnAPadTheBackgroundChooserCentresItsRows) {
  // For a pad and a phone, in each of three orientations, rows 0 and 3 are measured in the table's
  // own coordinates: the number (tag 1) and thumbnail (tag 2) keep their 80-point offset, the
  // phone keeps the number at x 20, and the pad centres the pair.
  for (platform::device::DeviceKind kind : {platform::device::DeviceKind::Pad, platform::device::DeviceKind::Phone}) {
    SCOPED_TRACE(static_cast<int>(kind));
    UiHarness h(kind);
    SettingsScene s(h);
    BgListController& chooser = *s.settings->bgListSelector();
    ASSERT_TRUE(h.tapRow(s.table(), IndexPath{5, 0}));
    TableView& t = chooser.bgTable();
    for (InterfaceOrientation o : {kOrientationPortrait, kOrientationLandscapeLeft, kOrientationLandscapeRight}) {
      SCOPED_TRACE(o);
      ASSERT_TRUE(h.rotate(o));
      h.window().layoutIfNeeded();
      // In the chooser's own coordinates (the window's stay upright when the interface turns).
      const float width = t.bounds().width();
      // The window's bounds do not turn, so the table's width is the window's longer side in
      // landscape and its shorter side in portrait.
      EXPECT_EQ(width, isLandscape(o) ? std::max(h.window().bounds().width(), h.window().bounds().height())
                                      : std::min(h.window().bounds().width(), h.window().bounds().height()));
      for (int r : {0, 3}) {
        TableViewCell* cell = h.cellAt(t, IndexPath{0, r});
        ASSERT_NE(cell, nullptr);
        cell->layoutIfNeeded();
        View* number = cell->contentView().viewWithTag(1);
        View* thumbnail = cell->contentView().viewWithTag(2);
        ASSERT_TRUE(number && thumbnail);
        const Rect n = number->superview()->convertRectTo(number->frame(), &t);
        const Rect p = thumbnail->superview()->convertRectTo(thumbnail->frame(), &t);
        EXPECT_NEAR(p.width(), 64, 0.01f);
        EXPECT_NEAR(p.height(), 96, 0.01f);
        // The thumbnail starts 80 to the right of the number, so with its width of 64 the pair
        // spans 144 from the number's x.
        EXPECT_NEAR(p.x() - n.x(), 80, 0.01f);  // the pair keeps its own spacing
        // With a 20 margin on each side, the span's middle is (n.x − 20 + n.x + 144 + 20) / 2 =
        // n.x + 72. For a 768-wide table this puts the number at 384 − 72 = 312.
        if (kind == platform::device::DeviceKind::Pad)
          EXPECT_NEAR((n.x() - 20 + p.maxX() + 20) / 2, width / 2, 1);
        else
          EXPECT_NEAR(n.x(), 20, 0.01f);
      }
    }
    // After the turns, a row tap still stores its index.
    ASSERT_TRUE(h.tapRow(t, IndexPath{0, 2}));
    EXPECT_EQ(D::getBgIndex(), 2);
  }
}

}  // namespace
}  // namespace velk
