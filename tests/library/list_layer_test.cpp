// The list layer: marks, selection helpers, removal (with and without deleting from disk) and
// the rows it builds.
#include <gtest/gtest.h>

#include <filesystem>

#include "library/j_list_view_cell.h"
#include "library/j_list_view_controller.h"
#include "library/library_test_hub.h"
#include "library/media_item.h"
#include "platform/core/log.h"
#include "platform/device/device.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::ui::testing::UiHarness;

// A list controller whose data the test controls. initData copies made into the list's items.
// Tapped rows in normal mode land in taps. Each detail-button press appends the sender's
// disabled-state title to details, which is how the tests read which row a button names.
struct TestList : JListViewController {
  std::vector<std::shared_ptr<MediaItem>> made;
  std::vector<int> taps;
  std::vector<std::string> details;
  void initData() override {
    for (const auto& item : made) listItems_->push_back(item);
    cellHeight_ = 52;
  }
  void listDidSelectAtIndex(int row) override { taps.push_back(row); }
  void togglePrivate(Button& sender) override { details.push_back(sender.titleForState(kControlStateDisabled)); }
};

// Builds an item with name, device path and kind; folders get the folder icon and every other kind
// the file icon.
std::shared_ptr<MediaItem> record(const std::string& name, const std::string& path, int kind) {
  auto item = std::make_shared<MediaItem>();
  item->setItemName(name);
  item->setMediaPath(path);
  item->setSpItem(kind);
  item->setItemImage(kind == MediaItem::kFolder ? "Iconfolder.png" : "Iconfile.png");
  return item;
}

// Each test gets its own device root, a hub registered for both device kinds, a UI harness and a
// fresh list. The list holds three rows in a fixed order: row 0 is the folder Dir (holding
// inner.mp4), row 1 is a.mp4 and row 2 is keep.mp4.
class ListLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Logging stays off for every test of this fixture; nothing here turns it back on.
    setLogEnabled(false);
    test::writeFile(root_.host("/m/a.mp4"), "aaaa");
    test::writeFile(root_.host("/m/Dir/inner.mp4"), "i");
    test::writeFile(root_.host("/m/keep.mp4"), "k");
    // The items' paths match the files written just above, so a removal can be checked on disk.
    list_->made = {record("Dir", "/m/Dir", MediaItem::kFolder), record("a.mp4", "/m/a.mp4", MediaItem::kFile),
                   record("keep.mp4", "/m/keep.mp4", MediaItem::kFile)};
  }
  void show() {
    // The 320-point width set before showing is what the row geometry below is measured against,
    // e.g. the detail button at 320 - 29 = 291.
    list_->view().setFrame(Rect(0, 0, 320, 400));
    h_.show(list_);
  }
  // Device paths resolve through the scoped root, so this checks the host copy of a file.
  bool onDisk(const std::string& p) { return std::filesystem::exists(root_.host(p)); }
  // Reads the list's own items rather than made, so it shows what removals left.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& i : *list_->listItems()) out.push_back(i->itemName());
    return out;
  }
  // The cast is unchecked: callers must pass the tag of a view of type T, such as a Label for
  // kTagSize.
  template <class T>
  T* sub(TableViewCell* cell, int tag) {
    return static_cast<T*>(cell->contentView().viewWithTag(tag));
  }

  // Members build in declaration order and tear down in reverse, so the device root exists before
  // the hub and list and outlives both.
  test::ScopedDeviceRoot root_;
  test::TestHub hub_;
  UiHarness h_;
  std::shared_ptr<TestList> list_ = std::make_shared<TestList>();
};

TEST_F(ListLayer, MarksFollowTapsInCheckModeAndEveryReloadClearsThem) {
  show();
  TableView& t = list_->tableView();
  // Out of check mode a tap reaches listDidSelectAtIndex with the row index, here 1.
  ASSERT_TRUE(h_.tapRow(t, IndexPath{0, 1}));
  EXPECT_EQ(list_->taps, (std::vector<int>{1}));

  list_->setEditMode(true);
  ASSERT_TRUE(h_.tapRow(t, IndexPath{0, 0}));
  ASSERT_TRUE(h_.tapRow(t, IndexPath{0, 2}));
  EXPECT_EQ(list_->taps.size(), 1u);  // no hook in check mode
  EXPECT_EQ(list_->selectedArray(), (std::vector<bool>{true, false, true}));
  // Marked paths come back in row order, here rows 0 and 2.
  EXPECT_EQ(list_->getSelectedFilePath(), (std::vector<std::string>{"/m/Dir", "/m/keep.mp4"}));
  EXPECT_EQ(list_->getSelectedMediaItem().size(), 2u);
  ASSERT_TRUE(h_.tapRow(t, IndexPath{0, 2}));  // a second tap clears the mark
  EXPECT_EQ(list_->selectedArray(), (std::vector<bool>{true, false, false}));

  // selectAll(true) both marks every row and sets allSelected.
  list_->selectAll(true);
  EXPECT_TRUE(list_->allSelected());
  EXPECT_EQ(list_->selectedArray(), (std::vector<bool>{true, true, true}));
  // A layout change (the owner sends it on rotation) clears every mark; allSelected stays.
  list_->adjustFrameSize(Size{480, 300});
  EXPECT_EQ(list_->selectedArray(), (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(list_->allSelected());
  EXPECT_EQ(list_->view().frame().size, (Size{480, 300}));
}

// A list resized without its owner's adjustFrameSize (turned here, with no owner at all) builds
// its rows again for its new width: the detail buttons stay at the right edge.
TEST_F(ListLayer, ARowsWidthFollowsTheListWhenItIsResized) {
  // Check mode gives every row a detail button, whose x tracks the row's right edge.
  show();
  list_->setEditMode(true);
  TableView& t = list_->tableView();
  auto detailX = [&] {
    // Layout runs first so the cell is built for the list's current width; -1 means row 1 has no
    // visible cell.
    h_.window().layoutIfNeeded();
    TableViewCell* cell = t.cellForRow(IndexPath{0, 1});
    return cell ? sub<View>(cell, JListViewCell::kTagDetail)->frame().x() : -1.0f;
  };
  // The detail button sits 29 points in from the right edge: 291 at the portrait width of 320, 451
  // once turned to 480.
  EXPECT_EQ(detailX(), 320 - 29);
  ASSERT_TRUE(h_.rotate(kOrientationLandscapeRight));
  EXPECT_EQ(t.bounds().width(), 480);
  EXPECT_EQ(detailX(), 480 - 29);
  ASSERT_TRUE(h_.rotate(kOrientationPortrait));
  EXPECT_EQ(detailX(), 320 - 29);
}

TEST_F(ListLayer, RemoveSelectedDeletesFromDiskOnlyWhenTheSwitchIsOn) {
  show();
  EXPECT_TRUE(list_->removeFromDisk());
  list_->setEditMode(true);
  list_->selectAll(true);
  // This overwrites the marks selectAll made: rows 0 and 1 are marked, row 2 is not.
  list_->setSelectedArray({true, true, false});
  list_->removeSelected();
  EXPECT_FALSE(onDisk("/m/Dir"));  // a folder goes with everything in it
  EXPECT_FALSE(onDisk("/m/a.mp4"));
  EXPECT_EQ(names(), (std::vector<std::string>{"keep.mp4"}));
  EXPECT_EQ(list_->tableView().numberOfRows(0), 1);
  // The mark array shrinks with the list to its one remaining row, unmarked.
  EXPECT_EQ(list_->selectedArray(), (std::vector<bool>{false}));

  // Rows that are not files of the list's own (favourite streams) leave only the list.
  list_->setRemoveFromDisk(false);
  list_->setSelectedArray({true});
  list_->removeSelected();
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(onDisk("/m/keep.mp4"));

  // An empty list: nothing changes, both helpers answer nothing.
  list_->removeSelected();
  EXPECT_TRUE(list_->getSelectedFilePath().empty());
  EXPECT_TRUE(list_->getSelectedMediaItem().empty());
  // An empty list also reports no protected folder.
  EXPECT_FALSE(list_->hasSelectedPrivateFolder());
}

TEST_F(ListLayer, ProtectedFolderMarkIsReported) {
  // The password makes the folder in row 0 protected. Only marked rows count, so with just row 1
  // marked the answer is false.
  list_->made[0]->setPassword("x");
  show();
  list_->setEditMode(true);
  list_->setSelectedArray({false, true, false});
  EXPECT_FALSE(list_->hasSelectedPrivateFolder());
  list_->setSelectedArray({true, false, false});
  EXPECT_TRUE(list_->hasSelectedPrivateFolder());
}

// Folders and files fill the same labels with different facts. The items are set up before show(),
// so the first rows built already carry these facts.
TEST_F(ListLayer, RowsShowTheirFacts) {
  auto& dir = list_->made[0];
  dir->setNumberOfFiles(1);
  dir->setNumberOfFolders(3);
  dir->setPassword("x");
  auto& file = list_->made[1];
  file->setMediaSize("4 B");
  file->setVideoValid(1);
  file->setWidth(640);
  file->setHeight(360);
  file->setCurrentTime(60);
  file->setTotalTime(240);
  list_->made[2]->setMediaSize("1 B");
  show();
  TableView& t = list_->tableView();

  TableViewCell* folder = h_.cellAt(t, IndexPath{0, 0});
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->reuseIdentifier(), "ListCellFolder");
  // For a folder, the size label holds the file count and the time label the folder count, each
  // followed by its text key.
  EXPECT_EQ(sub<Label>(folder, JListViewCell::kTagSize)->text(), "1 TxtFile");
  EXPECT_EQ(sub<Label>(folder, JListViewCell::kTagTime)->text(), "3 TxtFolders");
  EXPECT_FALSE(sub<View>(folder, JListViewCell::kTagTime)->isHidden());
  EXPECT_TRUE(sub<View>(folder, JListViewCell::kTagPlayedLine)->isHidden());
  EXPECT_TRUE(sub<View>(folder, JListViewCell::kTagRemainderLine)->isHidden());
  EXPECT_FALSE(sub<View>(folder, JListViewCell::kTagLock)->isHidden());
  EXPECT_EQ(sub<View>(folder, JListViewCell::kTagTime)->frame(), Rect(128, 30, 262, 15));

  TableViewCell* played = h_.cellAt(t, IndexPath{0, 1});
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(played->reuseIdentifier(), "ListCellItem");
  // A row with a played position shows its name in a bold 15-point font.
  EXPECT_EQ(sub<Label>(played, JListViewCell::kTagName)->font(), Font::boldSystem(15));
  // The size text joins the media size, a fixed run of spaces and width x height.
  EXPECT_EQ(sub<Label>(played, JListViewCell::kTagSize)->text(), "4 B       640x360");
  EXPECT_EQ(sub<Label>(played, JListViewCell::kTagTime)->text(), "[1:00/4:00]");
  EXPECT_TRUE(sub<View>(played, JListViewCell::kTagLock)->isHidden());
  // The time text is 11 glyphs of 7.5 points: L = 82.5 - 7 truncated = 75, a quarter played.
  EXPECT_EQ(sub<View>(played, JListViewCell::kTagPlayedLine)->frame(), Rect(208, 49, 18.75f, 1));
  EXPECT_EQ(sub<View>(played, JListViewCell::kTagRemainderLine)->frame(), Rect(226.75f, 49, 56.25f, 1));

  TableViewCell* unknown = h_.cellAt(t, IndexPath{0, 2});
  ASSERT_NE(unknown, nullptr);
  EXPECT_TRUE(sub<View>(unknown, JListViewCell::kTagTime)->isHidden());  // no duration yet
  // With no total time nothing counts as played, so the played line has zero width while the
  // remainder line stays visible.
  EXPECT_EQ(sub<View>(unknown, JListViewCell::kTagPlayedLine)->frame().width(), 0);
  EXPECT_FALSE(sub<View>(unknown, JListViewCell::kTagRemainderLine)->isHidden());
  EXPECT_EQ(sub<Label>(unknown, JListViewCell::kTagSize)->text(), "1 B");

  // Check mode: rows move right by 24, the time text hides, check images and detail buttons
  // show; a detail button names the row it shows now.
  list_->setEditMode(true);
  list_->setSelectedArray({false, true, false});
  // reloadData builds the rows again so they show check mode and the new mark.
  t.reloadData();
  TableViewCell* marked = h_.cellAt(t, IndexPath{0, 1});
  ASSERT_NE(marked, nullptr);
  EXPECT_TRUE(sub<View>(marked, JListViewCell::kTagTime)->isHidden());
  EXPECT_EQ(sub<ImageView>(marked, JListViewCell::kTagCheck)->image()->name(), "checked.png");
  // The name moves from 58 to 58 + 24 = 82, making room for the check image.
  EXPECT_EQ(sub<View>(marked, JListViewCell::kTagName)->frame().x(), 82);
  EXPECT_EQ(marked->selectionStyle(), CellSelectionStyle::None);
  auto* detail = sub<Button>(marked, JListViewCell::kTagDetail);
  ASSERT_FALSE(detail->isHidden());
  ASSERT_TRUE(h_.tap(*detail));
  // The detail button reports row 1 as "1", and the tap does not reach listDidSelectAtIndex.
  EXPECT_EQ(list_->details, (std::vector<std::string>{"1"}));
  EXPECT_TRUE(list_->taps.empty());
}

// Each case builds its own harness for the device kind, plus its own hub and one-row list, so no
// layout state is shared. A simple list moves the name to (38, 13) and hides the remainder line.
// The pad pads the size text with more spaces and puts the time label at 358 instead of 208.
TEST(ListLayerRows, SimpleListAndPadLayouts) {
  const struct {
    platform::device::DeviceKind kind;
    bool simple;
    std::string size_text;
    float name_x, name_y, time_x;
  } cases[] = {
      {platform::device::DeviceKind::Phone, false, "2 M       320x240", 58, 10, 208},
      {platform::device::DeviceKind::Phone, true, "2 M       320x240", 38, 13, 208},
      {platform::device::DeviceKind::Pad, false, "2 M                          320x240", 58, 10, 358},
  };
  for (const auto& c : cases) {
    // The hub made after the harness is torn down at the end of each pass, clearing both device
    // slots before the next case registers again.
    UiHarness h(c.kind);
    test::TestHub hub;
    auto list = std::make_shared<TestList>();
    auto item = record("v.mkv", "/v.mkv", MediaItem::kFile);
    item->setMediaSize("2 M");
    item->setVideoValid(1);
    item->setWidth(320);
    item->setHeight(240);
    list->made = {item};
    list->setSimpleList(c.simple);
    h.show(list);
    TableViewCell* cell = h.cellAt(list->tableView(), IndexPath{0, 0});
    ASSERT_NE(cell, nullptr);
    auto* size = static_cast<Label*>(cell->contentView().viewWithTag(JListViewCell::kTagSize));
    EXPECT_EQ(size->text(), c.size_text);
    View* name = cell->contentView().viewWithTag(JListViewCell::kTagName);
    EXPECT_EQ(name->frame().origin, (Point{c.name_x, c.name_y}));
    EXPECT_EQ(cell->contentView().viewWithTag(JListViewCell::kTagTime)->frame().x(), c.time_x);
    EXPECT_EQ(cell->contentView().viewWithTag(JListViewCell::kTagRemainderLine)->isHidden(), c.simple);
  }
}

}  // namespace
}  // namespace velk
