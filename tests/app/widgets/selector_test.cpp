// The track chooser: rows with and without "None", what a tap reports, the header, the cells.
#include <gtest/gtest.h>

#include "app/widgets/custom_header.h"
#include "app/widgets/selector_view_controller.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/testing/harness.h"
#include "app/widgets/chooser_scene.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::ui::testing::UiHarness;

std::vector<std::string> rowTexts(UiHarness& h, SelectorViewController& c) {
  std::vector<std::string> out;
  TableView& t = c.selectorTable();
  for (int r = 0; r < t.numberOfRows(0); ++r) {
    TableViewCell* cell = h.cellAt(t, IndexPath{0, r});
    out.push_back(cell ? cell->textLabel().text() : "<none>");
  }
  return out;
}

// With the scene's defaults the list gains a leading "None" row, and each report pairs a name with
// true, unlike the test below that calls setIsSubtitle(false).
TEST(SelectorViewController, NoneRowReportsTheEmptyName) {
  UiHarness h;
  test::ChooserScene s;
  s.chooser->setSelectorArray({"A", "B"});
  s.chooser->reloadSelectorList();
  h.show(s.player);
  TableView& table = s.chooser->selectorTable();
  EXPECT_EQ(rowTexts(h, *s.chooser), (std::vector<std::string>{"None", "A", "B"})) << h.describe();

  // ASSERT stops the test if a tap fails, since the recorded choices would then mean nothing.
  ASSERT_TRUE(h.tapRow(table, IndexPath{0, 0}));
  ASSERT_TRUE(h.tapRow(table, IndexPath{0, 2}));
  // Row 0 reports the empty name rather than its "None" label; row 2 is "B" because the leading
  // row shifts every name down by one.
  EXPECT_EQ(s.parent.choices, (std::vector<std::pair<std::string, bool>>{{"", true}, {"B", true}}));
  // The chooser neither hides itself nor clears the selection: the parent decides.
  EXPECT_FALSE(s.chooser->view().isHidden());
  EXPECT_EQ(table.indexPathForSelectedRow(), (IndexPath{0, 2}));
}

TEST(SelectorViewController, WithoutNoneRowsAreTheNames) {
  UiHarness h;
  test::ChooserScene s;
  // Turning both flags off removes the leading row and makes each report carry false.
  s.chooser->setUseNoneOption(false);
  s.chooser->setIsSubtitle(false);
  s.chooser->setSelectorArray({"A", "B"});
  s.chooser->reloadSelectorList();
  h.show(s.player);
  EXPECT_EQ(rowTexts(h, *s.chooser), (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(h.tapRow(s.chooser->selectorTable(), IndexPath{0, 0}));
  EXPECT_EQ(s.parent.choices, (std::vector<std::pair<std::string, bool>>{{"A", false}}));

  // Without a parent a tap reports to nobody.
  s.chooser->setSelectorParent(nullptr);
  // The tap itself still succeeds, and the count stays at 1 from the earlier tap on row 0.
  EXPECT_TRUE(h.tapRow(s.chooser->selectorTable(), IndexPath{0, 1}));
  EXPECT_EQ(s.parent.choices.size(), 1u);
}

TEST(SelectorViewController, EmptyListShowsOnlyTheHeader) {
  UiHarness h;
  // selectorTitle() is expected to return the text stored under this key.
  h.strings().set("TxtSelectTrack", "Audio tracks");
  auto chooser = std::make_shared<SelectorViewController>();
  EXPECT_EQ(chooser->selectorTitle(), "Audio tracks");
  chooser->reloadSelectorList();
  h.show(chooser);
  TableView& table = chooser->selectorTable();
  // A controller made directly, with no names set, has no rows at all, not even "None".
  EXPECT_EQ(table.numberOfRows(0), 0);
  EXPECT_TRUE(table.visibleCells().empty());
  // The content is the header alone: its height is kHeaderHeight, with no row height added.
  EXPECT_EQ(table.contentSize().height, SelectorViewController::kHeaderHeight);
  // dynamic_cast gives null if the header is some other view type, and ASSERT_NE stops the test
  // before the dereference.
  auto* header = dynamic_cast<CustomHeader*>(table.headerView(0));
  ASSERT_NE(header, nullptr) << h.describe();
  EXPECT_EQ(header->titleLabel()->text(), "Audio tracks");
}

TEST(SelectorViewController, NewTitleShowsOverALoadedList) {
  // The subtitle chooser of a medium without subtitle streams: its list (only "None") loaded
  // under the chooser's first title, then titled for subtitles with no names to reload.
  UiHarness h;
  h.strings().set("TxtSelectTrack", "Audio tracks");
  test::ChooserScene s;
  s.chooser->setSelectorArray({});
  h.show(s.player);
  TableView& table = s.chooser->selectorTable();
  s.chooser->setSelectorTitle("Audio tracks");
  // Laying out after each title change lets the header take the newest title with no reload of the
  // names.
  h.window().layoutIfNeeded();
  s.chooser->setSelectorTitle("Subtitles");
  h.window().layoutIfNeeded();
  auto* header = dynamic_cast<CustomHeader*>(table.headerView(0));
  ASSERT_NE(header, nullptr) << h.describe();
  EXPECT_EQ(header->titleLabel()->text(), "Subtitles");
  EXPECT_EQ(rowTexts(h, *s.chooser), std::vector<std::string>{"None"});
}

TEST(SelectorViewController, TitleAndNamesShowAfterReload) {
  UiHarness h;
  test::ChooserScene s;
  h.show(s.player);
  // Here the title and the names are set after the scene is shown, and a single reload brings both
  // in.
  s.chooser->setSelectorTitle("Subtitles");
  s.chooser->setSelectorArray({"X"});
  s.chooser->reloadSelectorList();
  h.window().layoutIfNeeded();
  TableView& table = s.chooser->selectorTable();
  auto* header = dynamic_cast<CustomHeader*>(table.headerView(0));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->titleLabel()->text(), "Subtitles");
  EXPECT_EQ(header->titleLabel()->textColor(), Color::whiteColor());
  // Only the title shows: both header colours are fully transparent.
  EXPECT_EQ(header->lightColor().a, 0);
  EXPECT_EQ(header->darkColor().a, 0);
  EXPECT_EQ(rowTexts(h, *s.chooser), (std::vector<std::string>{"None", "X"}));
}

TEST(SelectorViewController, CellsRowsAndFrame) {
  UiHarness h;
  test::ChooserScene s;
  h.show(s.player);
  TableView& table = s.chooser->selectorTable();
  // The header is 40 high, and rows are 260 wide and 30 high, starting just under it: row 2 begins
  // at 40 + 2 × 30 = 100.
  EXPECT_EQ(table.rectForHeader(0).height(), 40);
  EXPECT_EQ(table.rectForRow(IndexPath{0, 0}), Rect(0, 40, 260, 30));
  EXPECT_EQ(table.rectForRow(IndexPath{0, 2}).y(), 100);
  TableViewCell* cell = h.cellAt(table, IndexPath{0, 1});
  ASSERT_NE(cell, nullptr);
  // Row 1 is the first name after "None".
  EXPECT_EQ(cell->reuseIdentifier(), "SelectorCellID");
  EXPECT_EQ(cell->selectionStyle(), CellSelectionStyle::Blue);
  EXPECT_EQ(cell->textLabel().textColor(), Color::whiteColor());
  EXPECT_TRUE(cell->textLabel().backgroundColor().isClear());
  EXPECT_EQ(cell->backgroundColor(), Color::white(0.5f, 0.5f));
  // The list shows over the parent's panel.
  EXPECT_TRUE(s.chooser->view().backgroundColor().isClear());
  EXPECT_TRUE(table.backgroundColor().isClear());
  EXPECT_EQ(table.backgroundView(), nullptr);

  s.chooser->adjustFrameSize(Size{200, 90});
  // Only the size changes: the origin stays at (10, 10), and the table takes the new size after
  // the next layout pass.
  EXPECT_EQ(s.chooser->view().frame(), Rect(10, 10, 200, 90));
  h.window().layoutIfNeeded();
  EXPECT_EQ(table.frame().size, (Size{200, 90}));
}

TEST(SelectorViewController, PortraitOnlyButRotates) {
  SelectorViewController c;
  // Autorotation is allowed, yet portrait is the only orientation accepted.
  EXPECT_TRUE(c.shouldAutorotate());
  EXPECT_TRUE(c.shouldAutorotateToInterfaceOrientation(kOrientationPortrait));
  for (auto o : {kOrientationPortraitUpsideDown, kOrientationLandscapeLeft, kOrientationLandscapeRight})
    EXPECT_FALSE(c.shouldAutorotateToInterfaceOrientation(o));
}

}  // namespace
}  // namespace velk
