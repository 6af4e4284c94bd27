// The table: sections of rows under optional headers, scrolled by a finger (no physics). Only
// the rows in view are realised, each asked of the data source when it comes into view and
// handed back to a reuse pool by identifier when it leaves. Row deletions are checked against the
// data source's new row counts as the platform checks them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/table_view_cell.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class TableView;

struct IndexPath {
  int section = 0;
  int row = 0;
  friend bool operator==(const IndexPath&, const IndexPath&) = default;
  friend bool operator<(const IndexPath& a, const IndexPath& b) {
    return a.section != b.section ? a.section < b.section : a.row < b.row;
  }
};

enum class TableViewStyle { Plain, Grouped };
enum class CellEditingStyle { None, Delete, Insert };
enum class RowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class ScrollPosition { None, Top, Middle, Bottom };
enum class SeparatorStyle { None, SingleLine };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSections(TableView&) { return 1; }
  virtual int numberOfRows(TableView&, int section) = 0;
  virtual TableViewCellPtr cellForRow(TableView&, const IndexPath&) = 0;
  virtual std::string titleForHeader(TableView&, int /*section*/) { return {}; }
  // Whether a row may be swiped to delete (the platform allows it wherever commitEditingStyle is
  // implemented; override both).
  virtual bool canEditRow(TableView&, const IndexPath&) { return false; }
  virtual void commitEditingStyle(TableView&, CellEditingStyle, const IndexPath&) {}
};

class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  // Unset: the table's rowHeight / sectionHeaderHeight.
  virtual std::optional<float> heightForRow(TableView&, const IndexPath&) { return std::nullopt; }
  virtual std::optional<float> heightForHeader(TableView&, int /*section*/) { return std::nullopt; }
  virtual std::shared_ptr<View> viewForHeader(TableView&, int /*section*/) { return nullptr; }
  virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
  virtual void didSelectRow(TableView&, const IndexPath&) {}
};

class TableView : public View {
 public:
  explicit TableView(const Rect& frame = Rect(), TableViewStyle style = TableViewStyle::Plain);

  TableViewStyle style() const { return style_; }
  // A new data source is asked for its rows at the next layout (or reloadData).
  void setDataSource(TableViewDataSource* d) {
    if (d != data_source_) loaded_ = false, setNeedsLayout();
    data_source_ = d;
  }
  TableViewDataSource* dataSource() const { return data_source_; }
  void setDelegate(TableViewDelegate* d) { delegate_ = d; }
  TableViewDelegate* delegate() const { return delegate_; }

  float rowHeight() const { return row_height_; }
  void setRowHeight(float h) { row_height_ = h; }
  float sectionHeaderHeight() const { return header_height_; }
  void setSectionHeaderHeight(float h) { header_height_ = h; }
  SeparatorStyle separatorStyle() const { return separator_style_; }
  void setSeparatorStyle(SeparatorStyle s) { separator_style_ = s; }
  const Color& separatorColor() const { return separator_color_; }
  void setSeparatorColor(const Color& c) { separator_color_ = c; }
  const std::shared_ptr<View>& backgroundView() const { return background_view_; }
  void setBackgroundView(std::shared_ptr<View> v);
  bool allowsSelection() const { return allows_selection_; }
  void setAllowsSelection(bool a) { allows_selection_ = a; }
  bool allowsSelectionDuringEditing() const { return allows_selection_editing_; }
  void setAllowsSelectionDuringEditing(bool a) { allows_selection_editing_ = a; }

  // Asks the data source again for everything; clears the selection and any swipe.
  void reloadData();
  bool hasLoaded() const { return loaded_; }
  // A cell handed back by a row that left the view, or null.
  TableViewCellPtr dequeueReusableCell(const std::string& identifier);

  int numberOfSections() const { return static_cast<int>(rows_.size()); }
  int numberOfRows(int section) const;
  // The realised cell of a row (null when the row is out of view).
  TableViewCell* cellForRow(const IndexPath& ip) const;
  std::vector<TableViewCell*> visibleCells() const;
  std::vector<IndexPath> indexPathsForVisibleRows() const;
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
  std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;
  // In the table's content coordinates.
  Rect rectForRow(const IndexPath& ip) const;
  Rect rectForHeader(int section) const;
  // The header view realised for a section (null when out of view or without header).
  View* headerView(int section) const;

  Size contentSize() const { return Size{bounds().width(), content_height_}; }
  Point contentOffset() const { return bounds().origin; }
  void setContentOffset(Point offset, bool animated = false);
  // The distance one wheel step scrolls.
  static constexpr float kWheelStep = 40;
  bool scrollByWheel(int notches) override;
  void scrollToRow(const IndexPath& ip, ScrollPosition position, bool animated);

  void selectRow(const IndexPath& ip, bool animated, ScrollPosition position = ScrollPosition::None);
  void deselectRow(const IndexPath& ip, bool animated);
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }

  // Deletes rows whose data the data source has already dropped. The data source's new count of
  // every section must equal the old count less the rows deleted there, as the platform requires;
  // otherwise the update is refused (logged, the table reloaded) and false is returned.
  bool deleteRows(const std::vector<IndexPath>& paths, RowAnimation animation);

  bool isEditing() const { return editing_; }
  // Editing off also ends a swipe-to-delete.
  void setEditing(bool editing, bool animated = false);
  std::optional<IndexPath> rowShowingDeleteConfirmation() const { return swiped_; }
  // What a swipe across a row does: offers Delete when the data source allows it.
  bool swipeRow(const IndexPath& ip);

  void touchesBegan(const Touch& t) override;
  void touchesMoved(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void touchesCancelled(const Touch& t) override;
  void layoutSubviews() override;

 protected:
  void boundsSizeChanged(Size old_size) override;

 private:
  float rowHeightFor(const IndexPath& ip);
  void rebuildGeometry();
  // Realises the rows and headers in view and pools the rest.
  void layoutRows();
  void enqueue(const TableViewCellPtr& cell);
  void clearRealised();
  float maxOffsetY() const;
  void highlightTouchedRow(bool on);

  TableViewStyle style_;
  TableViewDataSource* data_source_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  float row_height_ = 44;
  float header_height_ = 22;
  SeparatorStyle separator_style_ = SeparatorStyle::SingleLine;
  Color separator_color_ = Color::white(0.88f);
  std::shared_ptr<View> background_view_;
  bool allows_selection_ = true;
  bool allows_selection_editing_ = false;
  bool editing_ = false;
  bool loaded_ = false;

  // Geometry of the last reload: rows per section, header heights, row tops.
  std::vector<int> rows_;
  std::vector<float> header_tops_, header_heights_;
  std::vector<std::vector<float>> row_tops_, row_heights_;
  std::vector<std::shared_ptr<View>> header_views_;  // asked once per reload
  float content_height_ = 0;

  std::map<IndexPath, TableViewCellPtr> realised_;
  std::map<int, std::shared_ptr<View>> shown_headers_;
  std::map<std::string, std::vector<TableViewCellPtr>> pool_;
  std::optional<IndexPath> selected_;
  std::optional<IndexPath> swiped_;

  // Finger tracking.
  enum class Gesture { None, Scrolling, Swiped };
  Gesture gesture_ = Gesture::None;
  std::optional<IndexPath> touched_;
  Point touch_start_;
  float offset_at_start_ = 0;
};

}  // namespace velk::platform::ui
