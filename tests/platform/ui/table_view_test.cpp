// Tables realise only the rows in view, reuse cells, and check row counts on delete.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/table_view_controller.h"
#include "platform/ui/testing/harness.h"

namespace velk::platform::ui {
namespace {

using testing::UiHarness;

class Rows : public TableViewController {
 public:
  explicit Rows(int count) : count_(count) {}
  int numberOfRows(TableView&, int) override { return count_; }
  TableViewCellPtr cellForRow(TableView& table, const IndexPath& ip) override {
    ++asked;
    TableViewCellPtr cell = table.dequeueReusableCell("row");
    if (!cell) {
      cell = std::make_shared<TableViewCell>(CellStyle::Default, "row");
      ++created;
    }
    cell->textLabel().setText("row " + std::to_string(ip.row));
    return cell;
  }
  void didSelectRow(TableView&, const IndexPath& ip) override { selected.push_back(ip.row); }
  bool canEditRow(TableView&, const IndexPath&) override { return true; }
  void commitEditingStyle(TableView& table, CellEditingStyle style, const IndexPath& ip) override {
    if (style != CellEditingStyle::Delete) return;
    --count_;
    table.deleteRows({ip}, RowAnimation::Fade);
  }

  int count_;
  int asked = 0, created = 0;
  std::vector<int> selected;
};

TEST(TableView, RealisesOnlyVisibleRowsAndReusesCells) {
  UiHarness h;
  auto rows = std::make_shared<Rows>(1000);
  h.show(rows);
  TableView& table = rows->tableView();
  const int fit = static_cast<int>(std::ceil(table.bounds().height() / table.rowHeight()));
  EXPECT_LE(static_cast<int>(table.visibleCells().size()), fit + 1);
  EXPECT_LE(rows->asked, fit + 1);

  // Scrolling through every row makes no more cells than fit on the screen at once.
  for (float y = 0; y < table.contentSize().height; y += 30) {
    table.setContentOffset(Point{0, y});
    table.layoutIfNeeded();
  }
  EXPECT_GE(rows->asked, 1000);
  EXPECT_LE(rows->created, fit + 2);
  EXPECT_EQ(table.cellForRow(IndexPath{0, 0}), nullptr);  // scrolled away
}

TEST(TableView, TapRowSelectsAndReportsTheRowScrolledIntoView) {
  UiHarness h;
  auto rows = std::make_shared<Rows>(200);
  h.show(rows);
  TableView& table = rows->tableView();
  ASSERT_TRUE(h.tapRow(table, IndexPath{0, 150}));
  EXPECT_EQ(rows->selected, std::vector<int>{150});
  ASSERT_NE(h.cellAt(table, IndexPath{0, 150}), nullptr);
  EXPECT_EQ(h.cellAt(table, IndexPath{0, 150})->textLabel().text(), "row 150");
  EXPECT_TRUE(h.cellAt(table, IndexPath{0, 150})->isSelected());
  EXPECT_EQ(h.cellAt(table, IndexPath{0, 200}), nullptr);
  table.deselectRow(IndexPath{0, 150}, true);
  EXPECT_FALSE(table.indexPathForSelectedRow().has_value());
}

TEST(TableView, FingerDragScrollsWithoutSelecting) {
  UiHarness h;
  auto rows = std::make_shared<Rows>(100);
  h.show(rows);
  TableView& table = rows->tableView();
  h.drag(Point{160, 400}, Point{160, 200});
  EXPECT_NEAR(table.contentOffset().y, 200, 0.5f);
  EXPECT_TRUE(rows->selected.empty());
  // Dragging far past the top stops at the first row.
  h.drag(Point{160, 100}, Point{160, 460});
  h.drag(Point{160, 100}, Point{160, 460});
  EXPECT_EQ(table.contentOffset().y, 0);
  ASSERT_NE(table.cellForRow(IndexPath{0, 0}), nullptr);
}

// The mouse wheel scrolls the innermost scroll view under the pointer: a table by wheel steps
// within its content, a picker by rows; the wheel over a table scrolled to its end, or over views
// that do not scroll, scrolls nothing.
struct Wheel : PickerViewDataSource, PickerViewDelegate {
  int numberOfRowsInComponent(PickerView&, int) override { return 3; }
  std::string titleForRow(PickerView&, int row, int) override { return std::to_string(row); }
  void didSelectRow(PickerView&, int row, int) override { picked.push_back(row); }
  std::vector<int> picked;
};

TEST(TableView, TheWheelScrollsTheScrollViewUnderThePointer) {
  UiHarness h;
  auto rows = std::make_shared<Rows>(20);  // 20 x 44 = 880 points of content
  h.show(rows);
  TableView& table = rows->tableView();
  Window& w = h.window();
  const float max_y = table.contentSize().height - table.bounds().height();
  ASSERT_GT(max_y, 3 * TableView::kWheelStep);
  // Over a row (its cell and label are hit first) the table scrolls.
  const Point over = testing::windowCenter(table);
  EXPECT_TRUE(w.scrollWheel(over, 3));
  EXPECT_EQ(table.contentOffset().y, 3 * TableView::kWheelStep);
  EXPECT_TRUE(w.scrollWheel(over, -1));
  EXPECT_EQ(table.contentOffset().y, 2 * TableView::kWheelStep);
  // Clamped at both ends; at an end the wheel scrolls nothing.
  EXPECT_TRUE(w.scrollWheel(over, 100));
  EXPECT_EQ(table.contentOffset().y, max_y);
  EXPECT_FALSE(w.scrollWheel(over, 1));
  EXPECT_TRUE(w.scrollWheel(over, -100));
  EXPECT_EQ(table.contentOffset().y, 0);
  // Rows scrolled into view are realised, as with a finger.
  EXPECT_TRUE(w.scrollWheel(over, 100));
  w.layoutIfNeeded();
  EXPECT_NE(table.cellForRow(IndexPath{0, 19}), nullptr);
  EXPECT_TRUE(rows->selected.empty());
  // While interaction is ignored the wheel does nothing.
  h.app().beginIgnoringInteractionEvents();
  EXPECT_FALSE(w.scrollWheel(over, -1));
  h.app().endIgnoringInteractionEvents();

  // A picker over the table takes the wheel under it, one row a step, and tells its delegate.
  Wheel wheel;
  auto picker = std::make_shared<PickerView>(Rect(0, 100, 320, 216));
  picker->setDataSource(&wheel);
  picker->setDelegate(&wheel);
  table.superview()->addSubview(picker);
  const Point on_picker = testing::windowCenter(*picker);
  EXPECT_TRUE(w.scrollWheel(on_picker, 1));
  EXPECT_TRUE(w.scrollWheel(on_picker, 5));
  EXPECT_FALSE(w.scrollWheel(on_picker, 1));
  EXPECT_EQ(wheel.picked, (std::vector<int>{1, 2}));
  EXPECT_EQ(table.contentOffset().y, max_y);
  // A plain view under the pointer, outside any scroll view, scrolls nothing.
  auto plain = std::make_shared<View>(Rect(0, 0, 320, 40));
  table.superview()->addSubview(plain);
  EXPECT_FALSE(w.scrollWheel(testing::windowCenter(*plain), -1));
  EXPECT_EQ(table.contentOffset().y, max_y);
  // Made taller (turned back to portrait), the table scrolled to its end shows no space past it.
  table.setFrame(Rect(0, 0, 320, 800));
  EXPECT_EQ(table.contentOffset().y, 80);
  w.layoutIfNeeded();
  EXPECT_NE(table.cellForRow(IndexPath{0, 1}), nullptr);
}

TEST(TableView, DeleteChecksTheDataSourcesNewRowCount) {
  UiHarness h;
  auto rows = std::make_shared<Rows>(5);
  h.show(rows);
  TableView& table = rows->tableView();
  velk::setLogEnabled(false);

  // The data source still has 5 rows: deleting one is refused and the table reloads.
  EXPECT_FALSE(table.deleteRows({IndexPath{0, 1}}, RowAnimation::Fade));
  EXPECT_EQ(table.numberOfRows(0), 5);
  // A row that does not exist.
  EXPECT_FALSE(table.deleteRows({IndexPath{0, 9}}, RowAnimation::Fade));

  rows->count_ = 3;
  EXPECT_TRUE(table.deleteRows({IndexPath{0, 0}, IndexPath{0, 4}}, RowAnimation::Fade));
  EXPECT_EQ(table.numberOfRows(0), 3);
  EXPECT_EQ(table.visibleCells().size(), 3u);
  velk::setLogEnabled(true);
}

TEST(TableView, SwipeToDeleteCommitsThroughTheDataSource) {
  UiHarness h;
  auto rows = std::make_shared<Rows>(4);
  h.show(rows);
  TableView& table = rows->tableView();
  ASSERT_TRUE(table.swipeRow(IndexPath{0, 2}));
  TableViewCell* cell = h.cellAt(table, IndexPath{0, 2});
  ASSERT_TRUE(cell && cell->isShowingDeleteConfirmation());
  ASSERT_TRUE(h.tap(*cell->deleteConfirmationButton()));
  EXPECT_EQ(table.numberOfRows(0), 3);
  EXPECT_FALSE(table.rowShowingDeleteConfirmation().has_value());
}

class Sections : public TableViewController {
 public:
  int numberOfSections(TableView&) override { return 2; }
  int numberOfRows(TableView&, int section) override { return section == 0 ? 2 : 3; }
  TableViewCellPtr cellForRow(TableView& table, const IndexPath& ip) override {
    auto cell = table.dequeueReusableCell("c");
    if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, "c");
    auto tagged = std::make_shared<View>(Rect(0, 0, 10, 10));
    tagged->setTag(7);
    if (!cell->contentView().viewWithTag(7)) cell->contentView().addSubview(tagged);
    cell->textLabel().setText(std::to_string(ip.section) + "." + std::to_string(ip.row));
    return cell;
  }
  std::optional<float> heightForRow(TableView&, const IndexPath& ip) override {
    return ip.section == 0 ? 30.0f : 50.0f;
  }
  std::optional<float> heightForHeader(TableView&, int) override { return 40; }
  std::shared_ptr<View> viewForHeader(TableView&, int section) override {
    auto v = std::make_shared<View>();
    v->setTag(100 + section);
    return v;
  }
};

TEST(TableView, SectionsUseCustomHeightsAndHeaderViews) {
  UiHarness h;
  auto t = std::make_shared<Sections>();
  h.show(t);
  TableView& table = t->tableView();
  EXPECT_EQ(table.rectForHeader(0), Rect(0, 0, table.bounds().width(), 40));
  EXPECT_EQ(table.rectForRow(IndexPath{0, 1}).y(), 70);
  EXPECT_EQ(table.rectForHeader(1).y(), 100);
  EXPECT_EQ(table.rectForRow(IndexPath{1, 0}), Rect(0, 140, table.bounds().width(), 50));
  EXPECT_EQ(table.contentSize().height, 290);
  ASSERT_NE(table.headerView(1), nullptr);
  EXPECT_EQ(table.headerView(1)->tag(), 101);
  EXPECT_EQ(table.headerView(1)->frame().height(), 40);
  TableViewCell* cell = h.cellAt(table, IndexPath{1, 2});
  ASSERT_NE(cell, nullptr);
  EXPECT_NE(cell->viewWithTag(7), nullptr);
  EXPECT_EQ(table.indexPathForRowAtPoint(Point{5, 145}), (IndexPath{1, 0}));
}

}  // namespace
}  // namespace velk::platform::ui
