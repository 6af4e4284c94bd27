// The browser's sort panel and the two entry boxes (new folder, rename) on a pad, turned both
// ways, and on a phone: where they sit and how wide they are.
#include <gtest/gtest.h>

#include "library/file_detail_view_controller.h"
#include "library/j_list_view_cell.h"
#include "platform/device/device.h"
#include "platform/ui/toolbar.h"
#include "library/browser_scene.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::device::DeviceKind;
using test::BrowserScene;

constexpr InterfaceOrientation kTurns[] = {kOrientationPortrait, kOrientationLandscapeLeft,
                                           kOrientationLandscapeRight};

// The scene on a device of that kind.
struct DeviceBrowser {
  explicit DeviceBrowser(DeviceKind kind) {
    s.h.setDeviceKind(kind);
    s.pushBrowser();
  }
  BrowserScene s{false};
};

// A view's frame in its screen's root view (the window's coordinates stay upright when the
// interface turns).
Rect inRoot(View& v, ViewController& screen) { return v.superview()->convertRectTo(v.frame(), &screen.view()); }

TEST(BrowserPad, TheSortPanelOpensAboveItsButtonWhicheverWayThePadIsTurned) {
  for (DeviceKind kind : {DeviceKind::Pad, DeviceKind::Phone}) {
    DeviceBrowser d(kind);
    BrowserScene& s = d.s;
    for (InterfaceOrientation o : kTurns) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " turned " + std::to_string(o));
      ASSERT_TRUE(s.h.rotate(o));
      s.h.window().layoutIfNeeded();
      ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnOrder()));
      ASSERT_TRUE(s.browser->showSort());
      View& panel = s.browser->sortView();
      const Rect shown = inRoot(panel, *s.browser);
      const Rect toolbar = inRoot(s.browser->toolBar(), *s.browser);
      const Rect screen = s.browser->view().bounds();
      EXPECT_EQ(screen.width() > screen.height(), isLandscape(o));
      // Inside the screen, its bottom just above the update line over the toolbar, at the left
      // end where the sort button is.
      EXPECT_GE(shown.x(), 0);
      EXPECT_LE(shown.maxX(), screen.width());
      EXPECT_LE(shown.maxY(), toolbar.y() - 20);
      EXPECT_GE(shown.maxY(), toolbar.y() - 40);
      EXPECT_LE(shown.x(), 20);
      // Its buttons take the finger (nothing covers them) and sort.
      ASSERT_TRUE(s.h.tap(s.browser->sortButton(1))) << s.h.describe();
      EXPECT_EQ(DataHelper::getSortType(), 1);
      ASSERT_TRUE(s.h.tap(s.browser->sortButton(0)));
      ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnOrder()));
      EXPECT_FALSE(s.browser->showSort());
      EXPECT_LT(panel.frame().maxX(), 0.5f);  // slid out of sight again
      EXPECT_EQ(panel.isHidden(), kind == DeviceKind::Pad);
    }
  }
}

// A box's place: a pad's is a panel 540 wide in the middle of the screen, a phone's spans the
// upright screen less 10 on each side, in the middle when turned.
void expectBoxPlaced(View& box, ViewController& screen, DeviceKind kind, InterfaceOrientation o) {
  const Rect frame = inRoot(box, screen);
  const float width = screen.view().bounds().width();
  EXPECT_EQ(width > screen.view().bounds().height(), isLandscape(o));
  EXPECT_FALSE(box.isHidden());
  EXPECT_EQ(frame.width(), kind == DeviceKind::Pad ? 540 : 300);
  EXPECT_NEAR(frame.midX(), width / 2, 0.5f);
}

TEST(BrowserPad, TheNewFolderAndRenameBoxesAreCentredPanelsOnAPad) {
  for (DeviceKind kind : {DeviceKind::Pad, DeviceKind::Phone}) {
    SCOPED_TRACE(static_cast<int>(kind));
    DeviceBrowser d(kind);
    BrowserScene& s = d.s;
    ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnNewFolder()));
    for (InterfaceOrientation o : kTurns) {
      SCOPED_TRACE(o);
      ASSERT_TRUE(s.h.rotate(o));
      s.h.window().layoutIfNeeded();
      expectBoxPlaced(s.browser->inputView(), *s.browser, kind, o);
    }
    ASSERT_TRUE(s.h.type("Turned"));
    ASSERT_TRUE(s.h.tap(s.browser->btnDone()));
    EXPECT_TRUE(s.exists(test::kHome + "/Turned"));

    // The rename box of the details screen, opened while turned.
    ASSERT_TRUE(s.h.tapBarItem(*s.browser->btnEdit()));
    TableViewCell* cell = s.h.cellAt(s.table(), IndexPath{0, s.rowOf("clip.mp4")});
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(s.h.tap(*cell->contentView().viewWithTag(JListViewCell::kTagDetail)));
    FileDetailViewController* details = s.browser->fileDetailViewController();
    ASSERT_EQ(s.h.top(), details);
    ASSERT_TRUE(s.h.tap(details->btnRename()));
    for (InterfaceOrientation o : {kOrientationLandscapeRight, kOrientationPortrait, kOrientationLandscapeLeft}) {
      SCOPED_TRACE(o);
      ASSERT_TRUE(s.h.rotate(o));
      s.h.window().layoutIfNeeded();
      expectBoxPlaced(details->inputView(), *details, kind, o);
    }
    ASSERT_TRUE(s.h.tap(details->btnDone()));
    EXPECT_TRUE(details->inputView().isHidden());
    ASSERT_TRUE(s.h.rotate(kOrientationPortrait));
  }
}

}  // namespace
}  // namespace velk
