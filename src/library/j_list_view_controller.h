// The base of the list screens: a one-section table over an ordered list of items, with a check
// mode that marks rows, helpers that return the marked rows, removal of the marked rows, and a
// plain-row variant. A subclass fills the items in initData and reacts to taps in
// listDidSelectAtIndex.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/j_item_data.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view_controller.h"

namespace velk {

class JListViewController : public platform::ui::TableViewController {
 public:
  static constexpr const char* kFolderCellIdentifier = "ListCellFolder";
  static constexpr const char* kItemCellIdentifier = "ListCellItem";

  JListViewController();

  // ---- hooks ----
  // Fills listItems and sets cellHeight; called once when the view loads.
  virtual void initData() {}
  // A row was tapped outside check mode.
  virtual void listDidSelectAtIndex(int row) = 0;
  // A row's detail button was tapped; its title for the disabled state is the row index.
  virtual void togglePrivate(platform::ui::Button& /*sender*/) {}

  // ---- operations ----
  // Rebuilds the marks (all cleared), then reloads the table.
  void reloadData();
  void populateSelectedArray();
  void setEditMode(bool on);
  // Marks or clears every row; the table reloads without rebuilding the marks.
  void selectAll(bool value);
  // A marked row is a folder with a password.
  bool hasSelectedPrivateFolder() const;
  std::vector<std::string> getSelectedFilePath() const;
  std::vector<std::shared_ptr<JItemData>> getSelectedMediaItem() const;
  // Removes the marked rows. With removeFromDisk on, the file or folder of each marked file or
  // folder row is deleted from disk first, and a row whose deletion fails stays listed.
  void removeSelected();
  // The view takes the size, keeping its origin; then reloadData.
  void adjustFrameSize(platform::ui::Size size);

  // ---- properties ----
  const std::shared_ptr<JItemList>& listItems() const { return listItems_; }
  void setListItems(std::shared_ptr<JItemList> items) { listItems_ = std::move(items); }
  int cellHeight() const { return cellHeight_; }
  bool checkMode() const { return checkMode_; }
  void setCheckMode(bool on) { checkMode_ = on; }
  bool allSelected() const { return allSelected_; }
  void setAllSelected(bool value) { allSelected_ = value; }
  const std::vector<bool>& selectedArray() const { return selectedArray_; }
  void setSelectedArray(std::vector<bool> flags) { selectedArray_ = std::move(flags); }
  bool simpleList() const { return simpleList_; }
  void setSimpleList(bool on) { simpleList_ = on; }
  // Whether removeSelected deletes files and folders from disk (on by default). A list whose
  // rows are not files (favourite streams) turns it off.
  bool removeFromDisk() const { return removeFromDisk_; }
  void setRemoveFromDisk(bool on) { removeFromDisk_ = on; }

  // ---- table ----
  int numberOfRows(platform::ui::TableView&, int) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table,
                                            const platform::ui::IndexPath& ip) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

  // The item of a row; null for a row out of range.
  std::shared_ptr<JItemData> itemAt(int row) const;
  bool isMarked(int row) const;

 protected:
  void viewDidLoad() override;
  // Rows are laid out for the list's width when they are built: a list resized since (turned,
  // or resized by its superview before its owner sent adjustFrameSize) builds them again.
  void viewDidLayoutSubviews() override;

  int cellHeight_ = 44;
  std::shared_ptr<JItemList> listItems_;

 private:
  bool checkMode_ = false;
  bool allSelected_ = false;
  std::vector<bool> selectedArray_;
  bool simpleList_ = false;
  bool removeFromDisk_ = true;
  int rowsWidth_ = -1;  // the width the shown rows were built for
};

// Deletes a file or folder (with everything in it) from disk, and the folder passwords kept for
// it and for the folders in it; true when nothing is left at the path afterwards (also when
// nothing was there).
bool removeItemFromDisk(const std::string& device_path);

}  // namespace velk
