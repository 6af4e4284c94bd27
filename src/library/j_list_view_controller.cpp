/*
 * Drives a one-section table over the shared item list, keeping one mark flag per row in
 * selectedArray_. In check mode, taps toggle marks. Otherwise taps go to listDidSelectAtIndex.
 * reloadData is the common way back to a consistent state: it resizes the marks to the current
 * list, clears them, and reloads the table. That is why removal, resizing and mode changes all end
 * by calling it. Cells are built by JListViewCell for the current view width, and that width is
 * remembered so a later layout at another width rebuilds them.
 */
#include "library/j_list_view_controller.h"

#include "library/j_list_view_cell.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "platform/core/log.h"
#include "platform/fs/file_manager.h"
#include "platform/ui/application.h"

namespace velk {

using namespace platform::ui;

bool removeItemFromDisk(const std::string& device_path) {
  std::error_code ec;
  // A failed removal still counts as success when nothing remains at the path, for example when
  // the entry was already gone.
  if (!platform::fs::removeItem(device_path, ec) && platform::fs::fileExists(device_path)) {
    logf("delete %s failed: %s", device_path.c_str(), ec.message().c_str());
    return false;
  }
  // Passwords are dropped only once the disk entry is gone, so a folder that stays on disk keeps
  // its lock.
  MediaFactory::forgetFolderPasswords(device_path);
  return true;
}

JListViewController::JListViewController() : listItems_(std::make_shared<JItemList>()) {}

void JListViewController::viewDidLoad() {
  View& v = view();
  Rect frame = v.frame();
  // The view is moved up by the status bar's height before the table is set up.
  frame.origin.y -= Application::shared().statusBarHeight();
  v.setFrame(frame);
  // initData runs before the row height is applied, so a cellHeight_ set by the subclass there
  // takes effect.
  initData();
  TableView& table = tableView();
  table.setRowHeight(static_cast<float>(cellHeight_));
  table.setBackgroundColor(Color::clear());
  table.setOpaque(false);
  table.setSeparatorStyle(SeparatorStyle::None);
  table.setAllowsSelection(true);
  table.setAllowsSelectionDuringEditing(true);
  populateSelectedArray();
}

void JListViewController::reloadData() {
  populateSelectedArray();
  tableView().reloadData();
}

void JListViewController::populateSelectedArray() {
  // One flag per item, all false; a missing list gives an empty mark array.
  selectedArray_.assign(listItems_ ? listItems_->size() : 0, false);
}

void JListViewController::setEditMode(bool on) {
  checkMode_ = on;
  // reloadData rebuilds the marks as well, so they end up cleared whether the mode is turned on or
  // off.
  if (on) populateSelectedArray();
  reloadData();
}

void JListViewController::selectAll(bool value) {
  allSelected_ = value;
  // Keeps the current size rather than rebuilding from the list, so the marks stay aligned with
  // the rows already shown.
  selectedArray_.assign(selectedArray_.size(), value);
  tableView().reloadData();
}

bool JListViewController::isMarked(int row) const {
  // Out-of-range rows count as unmarked, so the selection helpers tolerate a mark array shorter
  // than the list.
  return row >= 0 && row < static_cast<int>(selectedArray_.size()) && selectedArray_[row];
}

std::shared_ptr<JItemData> JListViewController::itemAt(int row) const {
  if (!listItems_ || row < 0 || row >= static_cast<int>(listItems_->size())) return nullptr;
  return (*listItems_)[row];
}

bool JListViewController::hasSelectedPrivateFolder() const {
  for (size_t i = 0; listItems_ && i < listItems_->size(); ++i) {
    if (!isMarked(static_cast<int>(i))) continue;
    auto media = std::dynamic_pointer_cast<MediaItem>((*listItems_)[i]);
    if (media && media->spItem() == MediaItem::kFolder && media->hasSetPrivate()) return true;
  }
  return false;
}

std::vector<std::string> JListViewController::getSelectedFilePath() const {
  std::vector<std::string> paths;
  for (size_t i = 0; listItems_ && i < listItems_->size(); ++i) {
    if (!isMarked(static_cast<int>(i))) continue;
    if (auto media = std::dynamic_pointer_cast<MediaItem>((*listItems_)[i])) paths.push_back(media->mediaPath());
  }
  return paths;
}

std::vector<std::shared_ptr<JItemData>> JListViewController::getSelectedMediaItem() const {
  std::vector<std::shared_ptr<JItemData>> items;
  for (size_t i = 0; listItems_ && i < listItems_->size(); ++i)
    if (isMarked(static_cast<int>(i))) items.push_back((*listItems_)[i]);
  return items;
}

void JListViewController::removeSelected() {
  if (!listItems_) return;
  std::vector<IndexPath> removed_rows;
  std::vector<std::shared_ptr<JItemData>> removed;
  // Rows are collected first and the list is changed only afterwards, so the indices in
  // removed_rows refer to the table as it is still shown.
  for (size_t i = 0; i < listItems_->size(); ++i) {
    if (!isMarked(static_cast<int>(i))) continue;
    const auto& item = (*listItems_)[i];
    auto media = std::dynamic_pointer_cast<MediaItem>(item);
    if (removeFromDisk_ && media &&
        (media->spItem() == MediaItem::kFile || media->spItem() == MediaItem::kFolder) &&
        !removeItemFromDisk(media->mediaPath()))
      continue;  // still on disk: the row and its record stay
    removed_rows.push_back(IndexPath{0, static_cast<int>(i)});
    removed.push_back(item);
  }
  if (removed.empty()) return;
  // Items are erased by pointer equality, not by index, so the order of erasing does not matter.
  for (const auto& item : removed) std::erase(*listItems_, item);
  TableView& table = tableView();
  // Row deletion is animated only for a table that has loaded; the reloadData that follows then
  // rebuilds the marks for the shorter list, all cleared.
  if (table.hasLoaded()) table.deleteRows(removed_rows, RowAnimation::Fade);
  reloadData();
}

void JListViewController::adjustFrameSize(Size size) {
  View& v = view();
  v.setFrame(Rect(v.frame().origin, size));
  reloadData();
}

void JListViewController::viewDidLayoutSubviews() {
  TableView& table = tableView();
  // Nothing is rebuilt while no rows are shown, or when the rows were already built for the
  // current width.
  if (table.visibleCells().empty() || rowsWidth_ == static_cast<int>(view().bounds().width())) return;
  table.reloadData();
}

int JListViewController::numberOfRows(TableView&, int) {
  return listItems_ ? static_cast<int>(listItems_->size()) : 0;
}

TableViewCellPtr JListViewController::cellForRow(TableView& table, const IndexPath& ip) {
  auto item = itemAt(ip.row);
  if (!item) return nullptr;
  auto media = std::dynamic_pointer_cast<MediaItem>(item);
  // Folders and other items use separate reuse identifiers, so a dequeued cell was always built
  // for the same kind of row.
  const char* identifier =
      media && media->spItem() == MediaItem::kFolder ? kFolderCellIdentifier : kItemCellIdentifier;
  rowsWidth_ = static_cast<int>(view().bounds().width());  // its own width, also when turned
  return JListViewCell::generateTableViewCellWithItem(
      item, this, table.dequeueReusableCell(identifier), rowsWidth_, ip.row,
      identifier, CellAccessoryType::None, checkMode_ ? CellSelectionStyle::None : CellSelectionStyle::Blue);
}

void JListViewController::didSelectRow(TableView& table, const IndexPath& ip) {
  table.deselectRow(ip, true);
  if (!checkMode_) {
    listDidSelectAtIndex(ip.row);
    return;
  }
  if (ip.row >= 0 && ip.row < static_cast<int>(selectedArray_.size())) {
    // A tap toggles the mark, for example false to true, and the reload redraws the row's check
    // image.
    selectedArray_[ip.row] = !selectedArray_[ip.row];
    table.reloadData();
  }
}

}  // namespace velk
