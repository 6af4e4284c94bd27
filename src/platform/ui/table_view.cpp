/*
 * Lays out a scrolling list of sections and rows with heights from the delegate; it keeps cells
 * only for rows inside the bounds and pools the others by reuse identifier. reloadData asks the
 * data source for counts and headers, and rebuildGeometry turns them into per-section arrays of
 * tops and heights. layoutRows uses those sorted tops to pick the visible rows and headers and
 * asks the data source for missing cells. The content offset is the bounds' origin. Touches choose
 * between a tap that selects, a vertical drag that scrolls and a horizontal swipe that offers a
 * Delete button.
 */
#include "platform/ui/table_view.h"

#include "platform/ui/application.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/painter.h"

namespace velk::platform::ui {

namespace {
// The header shown for a section title when the delegate gives no view.
class TitleHeaderView : public View {
 public:
  explicit TitleHeaderView(const std::string& title) {
    label_ = std::make_shared<Label>();
    label_->setText(title);
    label_->setFont(Font::boldSystem(17));
    label_->setTextColor(Color::whiteColor());
    label_->setShadowColor(Color(0, 0, 0, 0.45f));
    addSubview(label_);
    // The header takes no touches of its own.
    setUserInteractionEnabled(false);
  }
  void layoutSubviews() override { label_->setFrame(bounds().insetBy(10, 0)); }
  void draw(Painter& painter, const Rect&) override {
    const Rect b = bounds();
    painter.save();
    painter.clipToRect(b);
    // The gradient runs from top to bottom over the header's height, and the label subview draws
    // over it.
    painter.drawLinearGradient({{Color(0.56f, 0.62f, 0.68f, 0.95f), 0}, {Color(0.68f, 0.72f, 0.76f, 0.95f), 1}},
                               {0, 0}, {0, b.height()}, true, true);
    painter.restore();
  }

 private:
  std::shared_ptr<Label> label_;
};
}  // namespace

TableView::TableView(const Rect& frame, TableViewStyle style) : View(frame), style_(style) {
  // Clipping cuts off cells that are partly scrolled out at the table's edges.
  setBackgroundColor(Color::whiteColor());
  setClipsToBounds(true);
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
  if (background_view_) background_view_->removeFromSuperview();
  background_view_ = std::move(v);
  if (background_view_) {
    background_view_->setUserInteractionEnabled(false);
    // At index 0 the background stays beneath every cell and header; layoutRows inserts cells at
    // index 1 while a background exists.
    insertSubview(background_view_, 0);
  }
  layoutRows();
}

int TableView::numberOfRows(int section) const {
  // A section out of range reads as having no rows.
  return section >= 0 && section < static_cast<int>(rows_.size()) ? rows_[section] : 0;
}

float TableView::rowHeightFor(const IndexPath& ip) {
  if (delegate_)
    if (auto h = delegate_->heightForRow(*this, ip)) return std::max(0.0f, *h);
  return row_height_;
}

void TableView::rebuildGeometry() {
  const int sections = static_cast<int>(rows_.size());
  // Rebuilt from scratch: y adds up each section's header and then its rows, so tops ascend within
  // a section, which the binary searches rely on. For example, a header of 22 and rows of 44 and
  // 44 put the rows at 22 and 66 and the next header at 110.
  header_tops_.assign(sections, 0);
  header_heights_.assign(sections, 0);
  row_tops_.assign(sections, {});
  row_heights_.assign(sections, {});
  float y = 0;
  for (int s = 0; s < sections; ++s) {
    header_tops_[s] = y;
    std::optional<float> given = delegate_ ? delegate_->heightForHeader(*this, s) : std::nullopt;
    const bool has_header = s < static_cast<int>(header_views_.size()) && header_views_[s];
    // A section with no header view gets height 0 unless the delegate gives a height.
    const float h = given ? std::max(0.0f, *given) : (has_header ? header_height_ : 0);
    header_heights_[s] = h;
    y += h;
    for (int r = 0; r < rows_[s]; ++r) {
      float rh = rowHeightFor(IndexPath{s, r});
      row_tops_[s].push_back(y);
      row_heights_[s].push_back(rh);
      y += rh;
    }
  }
  content_height_ = y;
}

void TableView::clearRealised() {
  // Every cell that has one goes back to its pool; headers are only removed, since header_views_
  // still holds them.
  for (auto& [ip, cell] : std::map<IndexPath, TableViewCellPtr>(realised_)) enqueue(cell);
  realised_.clear();
  for (auto& [s, h] : shown_headers_) h->removeFromSuperview();
  shown_headers_.clear();
}

void TableView::reloadData() {
  // Set first so that the layoutRows call at the end does its work and layoutSubviews does not
  // load again.
  loaded_ = true;
  clearRealised();
  // The selection and any pending swipe refer to the old index paths, so both are dropped.
  selected_.reset();
  swiped_.reset();
  rows_.clear();
  header_views_.clear();
  if (data_source_) {
    // Negative counts from the data source are treated as 0.
    int sections = std::max(0, data_source_->numberOfSections(*this));
    for (int s = 0; s < sections; ++s) rows_.push_back(std::max(0, data_source_->numberOfRows(*this, s)));
    for (int s = 0; s < sections; ++s) {
      // The delegate's view comes first; without one, a non-empty title gets a TitleHeaderView,
      // and otherwise the section has a null header.
      std::shared_ptr<View> header = delegate_ ? delegate_->viewForHeader(*this, s) : nullptr;
      if (!header) {
        std::string title = data_source_->titleForHeader(*this, s);
        if (!title.empty()) header = std::make_shared<TitleHeaderView>(title);
      }
      header_views_.push_back(header);
    }
  }
  rebuildGeometry();
  // Keeps the offset inside the new content: offset 500 with content now 300 tall in a table 200
  // tall becomes 100.
  setContentOffset(Point{0, std::min(contentOffset().y, maxOffsetY())});
  layoutRows();
}

TableViewCellPtr TableView::dequeueReusableCell(const std::string& identifier) {
  auto it = pool_.find(identifier);
  // Returns null when nothing is pooled for the identifier, so the data source has to make a new
  // cell.
  if (it == pool_.end() || it->second.empty()) return nullptr;
  TableViewCellPtr cell = it->second.back();
  it->second.pop_back();
  return cell;
}

void TableView::enqueue(const TableViewCellPtr& cell) {
  cell->removeFromSuperview();
  cell->prepareForReuse();
  // A cell with an empty identifier is removed but not pooled.
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

TableViewCell* TableView::cellForRow(const IndexPath& ip) const {
  auto it = realised_.find(ip);
  return it == realised_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::visibleCells() const {
  std::vector<TableViewCell*> out;
  // The result is in index-path order because realised_ is a map.
  for (const auto& [ip, cell] : realised_) out.push_back(cell.get());
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
  std::vector<IndexPath> out;
  for (const auto& [ip, cell] : realised_) out.push_back(ip);
  return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* c) const {
  for (const auto& [ip, cell] : realised_)
    if (cell.get() == c) return ip;
  return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
  for (size_t s = 0; s < rows_.size(); ++s) {
    const auto& tops = row_tops_[s];
    // Rows are in order: find the last row starting at or above p.y.
    auto it = std::upper_bound(tops.begin(), tops.end(), p.y);
    // Example: with tops 0, 44 and 88 and y 50, upper_bound points at 88, so row 1 is checked and
    // 50 < 88 makes it the hit. A y past the end of this section's last row falls through to the
    // later sections.
    if (it == tops.begin()) continue;
    size_t r = static_cast<size_t>(it - tops.begin()) - 1;
    if (p.y < tops[r] + row_heights_[s][r]) return IndexPath{static_cast<int>(s), static_cast<int>(r)};
  }
  return std::nullopt;
}

Rect TableView::rectForRow(const IndexPath& ip) const {
  // An invalid path gives an empty Rect, which scrollToRow treats as nothing to scroll to.
  if (ip.section < 0 || ip.section >= numberOfSections() || ip.row < 0 || ip.row >= rows_[ip.section]) return Rect();
  return Rect(0, row_tops_[ip.section][ip.row], bounds().width(), row_heights_[ip.section][ip.row]);
}

Rect TableView::rectForHeader(int section) const {
  if (section < 0 || section >= numberOfSections()) return Rect();
  return Rect(0, header_tops_[section], bounds().width(), header_heights_[section]);
}

View* TableView::headerView(int section) const {
  auto it = shown_headers_.find(section);
  return it == shown_headers_.end() ? nullptr : it->second.get();
}

// This is 0 when the content is shorter than the table, so such a table never scrolls.
float TableView::maxOffsetY() const { return std::max(0.0f, content_height_ - bounds().height()); }

void TableView::setContentOffset(Point offset, bool) {
  Rect b = bounds();
  // Returns early when the origin does not change, which avoids a relayout.
  if (b.origin == offset) return;
  setBounds(Rect(offset, b.size));
  layoutRows();
}

bool TableView::scrollByWheel(int notches) {
  // Each notch moves kWheelStep points, clamped to the content; it returns false when the clamp
  // leaves the offset where it was.
  const float y = std::clamp(contentOffset().y + static_cast<float>(notches) * kWheelStep, 0.0f, maxOffsetY());
  if (y == contentOffset().y) return false;
  // Ends any touch highlight so that a row moving under the pointer does not stay lit.
  highlightTouchedRow(false);
  setContentOffset(Point{contentOffset().x, y});
  return true;
}

void TableView::boundsSizeChanged(Size) {
  // A taller table (turned back to portrait) shows no space past its content's end.
  if (contentOffset().y > maxOffsetY()) setBounds(Rect(Point{contentOffset().x, maxOffsetY()}, bounds().size));
  // Rows take the table's width in rectForRow, so a new size needs a relayout even when the offset
  // stays the same.
  layoutRows();
}

void TableView::layoutSubviews() {
  // The rows load on the first layout, as on the platform.
  if (!loaded_ && data_source_) reloadData();
  else layoutRows();
}

void TableView::layoutRows() {
  // Before the first load there are no geometry arrays to read.
  if (!loaded_) return;
  const Rect visible = bounds();
  // The background follows the bounds, so it stays in place while the rows scroll.
  if (background_view_) background_view_->setFrame(visible);
  // Rows.
  std::map<IndexPath, TableViewCellPtr> keep;
  std::vector<IndexPath> wanted;
  for (size_t s = 0; s < rows_.size(); ++s) {
    const auto& tops = row_tops_[s];
    // Starts at the last row whose top is at or above the visible top, because that row may
    // straddle it: with tops 0, 44 and 88 and a visible top of 50, the loop starts at row 1.
    auto first = std::upper_bound(tops.begin(), tops.end(), visible.minY());
    size_t r = first == tops.begin() ? 0 : static_cast<size_t>(first - tops.begin()) - 1;
    for (; r < tops.size() && tops[r] < visible.maxY(); ++r)
      if (tops[r] + row_heights_[s][r] > visible.minY() && row_heights_[s][r] > 0)
        wanted.push_back(IndexPath{static_cast<int>(s), static_cast<int>(r)});
  }
  // Cells that are still wanted are kept. The others go to the pool before any new cell is asked
  // for, so dequeueReusableCell can hand them back during this same pass.
  for (auto& [ip, cell] : realised_)
    if (std::find(wanted.begin(), wanted.end(), ip) != wanted.end()) keep[ip] = cell;
    else enqueue(cell);
  realised_ = std::move(keep);
  for (const IndexPath& ip : wanted) {
    TableViewCellPtr cell;
    auto it = realised_.find(ip);
    if (it != realised_.end()) {
      cell = it->second;
    } else {
      // A missing cell is logged and skipped; the row stays blank and is asked for again at the
      // next layout.
      cell = data_source_ ? data_source_->cellForRow(*this, ip) : nullptr;
      if (!cell) {
        logf("table: the data source gave no cell for section %d row %d", ip.section, ip.row);
        continue;
      }
      realised_[ip] = cell;
      // The selection lives in selected_, not in the cell, so each cell gets it when it is first
      // shown.
      cell->setSelected(selected_ == ip);
      if (delegate_) delegate_->willDisplayCell(*this, *cell, ip);
    }
    cell->setFrame(rectForRow(ip));
    cell->setSeparatorColor(separator_style_ == SeparatorStyle::SingleLine ? std::optional<Color>(separator_color_)
                                                                           : std::nullopt);
    // Cells go just above the background so that the headers, which are added or brought to the
    // front below, stay on top.
    if (cell->superview() != this) insertSubview(cell, background_view_ ? 1 : 0);
  }
  // Headers, above the rows.
  for (size_t s = 0; s < rows_.size(); ++s) {
    const int section = static_cast<int>(s);
    Rect hr = rectForHeader(section);
    // A header is shown when its section has a view, a positive height and some part inside the
    // bounds.
    bool show = s < header_views_.size() && header_views_[s] && hr.height() > 0 && hr.intersects(visible);
    auto it = shown_headers_.find(section);
    if (!show) {
      if (it != shown_headers_.end()) {
        it->second->removeFromSuperview();
        shown_headers_.erase(it);
      }
      continue;
    }
    auto& view = header_views_[s];
    view->setFrame(hr);
    // Bringing a header that is already shown to the front keeps it above any cells inserted
    // during this pass.
    if (view->superview() != this) addSubview(view);
    else bringSubviewToFront(view.get());
    shown_headers_[section] = view;
  }
}

void TableView::scrollToRow(const IndexPath& ip, ScrollPosition position, bool animated) {
  Rect r = rectForRow(ip);
  if (r.isEmpty()) return;
  const float h = bounds().height();
  float y = contentOffset().y;
  switch (position) {
    case ScrollPosition::Top: y = r.y(); break;
    case ScrollPosition::Middle: y = r.midY() - h / 2; break;
    case ScrollPosition::Bottom: y = r.maxY() - h; break;
    case ScrollPosition::None:
      // None scrolls as little as possible, and only when the row sticks out. With a table 200
      // tall at offset 0 and a row at 250 of height 44, y = 294 - 200 = 94.
      if (r.y() < y) y = r.y();
      else if (r.maxY() > y + h) y = r.maxY() - h;
      break;
  }
  // The clamp means a Bottom request for the first row ends at 0 rather than a negative offset.
  setContentOffset(Point{0, std::clamp(y, 0.0f, maxOffsetY())}, animated);
}

void TableView::selectRow(const IndexPath& ip, bool animated, ScrollPosition position) {
  // Only one row is selected at a time, so the old cell, if it has a cell, is cleared first; rows
  // without cells pick up the state in layoutRows.
  if (selected_ && *selected_ != ip)
    if (TableViewCell* old = cellForRow(*selected_)) old->setSelected(false, animated);
  selected_ = ip;
  if (TableViewCell* cell = cellForRow(ip)) cell->setSelected(true, animated);
  if (position != ScrollPosition::None) scrollToRow(ip, position, animated);
}

void TableView::deselectRow(const IndexPath& ip, bool animated) {
  // Deselecting a row that is not the selected one does nothing.
  if (selected_ != ip) return;
  selected_.reset();
  if (TableViewCell* cell = cellForRow(ip)) cell->setSelected(false, animated);
}

bool TableView::deleteRows(const std::vector<IndexPath>& paths, RowAnimation animation) {
  // Recorded before validation, so a rejected update is recorded as well.
  Application::shared().recordTransition({Transition::Kind::DeleteRows, this, className(),
                                          animation != RowAnimation::None, static_cast<int>(animation)});
  const int sections = numberOfSections();
  std::vector<int> deleted(sections, 0);
  std::vector<IndexPath> sorted(paths);
  std::sort(sorted.begin(), sorted.end());
  // Duplicate paths are removed so that a row listed twice counts once.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (const IndexPath& ip : sorted) {
    // Any path outside the current counts abandons the update with a full reload and returns
    // false.
    if (ip.section < 0 || ip.section >= sections || ip.row < 0 || ip.row >= rows_[ip.section]) {
      logf("table: invalid update: row %d of section %d does not exist", ip.row, ip.section);
      reloadData();
      return false;
    }
    ++deleted[ip.section];
  }
  // The data source must already reflect the deletion: the same section count, and each section's
  // rows reduced by exactly the number deleted, so 5 rows with 2 deleted must now report 3.
  const int new_sections = data_source_ ? data_source_->numberOfSections(*this) : 0;
  bool consistent = new_sections == sections;
  for (int s = 0; consistent && s < sections; ++s) {
    int now = data_source_->numberOfRows(*this, s);
    if (now != rows_[s] - deleted[s]) {
      logf("table: invalid update: invalid number of rows in section %d: %d after the update, expected %d "
           "(%d before, %d deleted)", s, now, rows_[s] - deleted[s], rows_[s], deleted[s]);
      consistent = false;
    }
  }
  if (!consistent) {
    if (new_sections != sections)
      logf("table: invalid update: %d sections after the update, %d before", new_sections, sections);
    // An inconsistent update falls back to reloading everything from the data source.
    reloadData();
    return false;
  }
  // Pool the deleted rows' cells and move the others up.
  std::map<IndexPath, TableViewCellPtr> moved;
  for (auto& [ip, cell] : realised_) {
    // sorted is in IndexPath order, so binary_search can find the deleted paths.
    if (std::binary_search(sorted.begin(), sorted.end(), ip)) {
      enqueue(cell);
      continue;
    }
    // Each surviving cell moves up by the number of deleted rows above it in its section: deleting
    // rows 1 and 3 moves row 4 to row 2.
    int shift = 0;
    for (const IndexPath& d : sorted)
      if (d.section == ip.section && d.row < ip.row) ++shift;
    moved[IndexPath{ip.section, ip.row - shift}] = cell;
  }
  realised_ = std::move(moved);
  if (selected_) {
    // A deleted selected row leaves nothing selected; otherwise the selection shifts the same way
    // as the cells.
    if (std::binary_search(sorted.begin(), sorted.end(), *selected_)) {
      selected_.reset();
    } else {
      int shift = 0;
      for (const IndexPath& d : sorted)
        if (d.section == selected_->section && d.row < selected_->row) ++shift;
      selected_->row -= shift;
    }
  }
  swiped_.reset();
  for (int s = 0; s < sections; ++s) rows_[s] -= deleted[s];
  rebuildGeometry();
  // Clamps the offset to the shorter content without the extra layout of setContentOffset, since
  // layoutRows follows anyway.
  setBounds(Rect(Point{0, std::min(contentOffset().y, maxOffsetY())}, bounds().size));
  layoutRows();
  return true;
}

void TableView::setEditing(bool editing, bool) {
  editing_ = editing;
  if (!editing && swiped_) {
    // Leaving editing removes a pending Delete button, and touchesEnded calls this to end the
    // offer when the user taps elsewhere.
    if (TableViewCell* cell = cellForRow(*swiped_)) cell->hideDeleteConfirmation();
    swiped_.reset();
  }
}

bool TableView::swipeRow(const IndexPath& ip) {
  // No swipe is allowed while editing or when the data source refuses to let the row be edited; at
  // most one row offers Delete at a time.
  if (!data_source_ || editing_ || !data_source_->canEditRow(*this, ip)) return false;
  if (swiped_)
    if (TableViewCell* old = cellForRow(*swiped_)) old->hideDeleteConfirmation();
  swiped_ = ip;
  TableViewCell* cell = cellForRow(ip);
  // A row that has no cell is remembered as swiped but gets no button.
  if (!cell) return true;
  auto button = std::make_shared<Button>();
  button->setTitle("Delete");
  button->setBackgroundColor(Color(0.8f, 0.1f, 0.1f, 1));
  button->layer().cornerRadius = 5;
  button->titleLabel().setFont(Font::boldSystem(14));
  // If the cell no longer has a row when the button is tapped, indexPathForCell finds none and
  // nothing is deleted.
  button->addAction(kControlEventTouchUpInside, [this, cell](Control&) {
    // The row the cell shows now (it may have been reused meanwhile).
    if (auto now = indexPathForCell(cell); now && data_source_)
      data_source_->commitEditingStyle(*this, CellEditingStyle::Delete, *now);
  });
  cell->showDeleteConfirmation(button);
  return true;
}

void TableView::highlightTouchedRow(bool on) {
  if (!touched_) return;
  // The selected row keeps its selected look; only other rows are highlighted or unhighlighted.
  if (TableViewCell* cell = cellForRow(*touched_))
    if (!(selected_ == touched_)) cell->setHighlighted(on);
}

void TableView::touchesBegan(const Touch& t) {
  touch_start_ = t.locationInView(this);
  offset_at_start_ = contentOffset().y;
  gesture_ = Gesture::None;
  touched_ = indexPathForRowAtPoint(touch_start_);
  // A highlight is shown only when selection is allowed in the current mode and no Delete offer is
  // pending.
  bool selectable = allows_selection_ && (!editing_ || allows_selection_editing_) && !swiped_;
  if (touched_ && selectable) {
    TableViewCell* cell = cellForRow(*touched_);
    if (cell && cell->selectionStyle() != CellSelectionStyle::None) highlightTouchedRow(true);
  }
}

void TableView::touchesMoved(const Touch& t) {
  // Content moves with the finger, so measure against the window to avoid feedback.
  const float dx = t.window_location.x - t.start_window_location.x;
  const float dy = t.window_location.y - t.start_window_location.y;
  if (gesture_ == Gesture::None) {
    // Vertical movement beyond 10 points wins over a swipe, which needs more than 30 points
    // horizontally. Once a gesture is chosen, it holds for the rest of the touch.
    if (std::fabs(dy) > 10) {
      gesture_ = Gesture::Scrolling;
      highlightTouchedRow(false);
    } else if (std::fabs(dx) > 30 && touched_) {
      highlightTouchedRow(false);
      if (swipeRow(*touched_)) gesture_ = Gesture::Swiped;
    }
  }
  // Scrolls relative to the offset at touch start so the content follows the finger: dragging down
  // 40 from offset 100 gives 60.
  if (gesture_ == Gesture::Scrolling)
    setContentOffset(Point{0, std::clamp(offset_at_start_ - dy, 0.0f, maxOffsetY())});
}

void TableView::touchesEnded(const Touch& t) {
  highlightTouchedRow(false);
  // A scroll or a swipe ends without selecting anything.
  if (gesture_ != Gesture::None) {
    gesture_ = Gesture::None;
    return;
  }
  if (swiped_) {
    // A tap anywhere else ends the offer to delete.
    setEditing(false);
    return;
  }
  std::optional<IndexPath> ip = indexPathForRowAtPoint(t.locationInView(this));
  // A tap selects only when it ends on the same row it began on.
  if (!ip || !(ip == touched_)) return;
  if (!allows_selection_ || (editing_ && !allows_selection_editing_)) return;
  // Selects before telling the delegate, so didSelectRow already sees the new selection.
  selectRow(*ip, false);
  if (delegate_) delegate_->didSelectRow(*this, *ip);
}

void TableView::touchesCancelled(const Touch&) {
  highlightTouchedRow(false);
  // A cancelled touch selects nothing and leaves the scroll where it stopped.
  gesture_ = Gesture::None;
}

}  // namespace velk::platform::ui
