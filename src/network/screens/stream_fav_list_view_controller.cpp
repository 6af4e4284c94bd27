/*
 * Lists the favourite streams and handles a row tap and a swipe delete. initData copies the media
 * factory's title-to-address map and makes one file item per entry. A tap turns the row into a TV
 * ResourceObject and hands it to the video delegate. A swipe delete removes the title from the
 * favourites file, then updates the items, the selection flags and the table, in that order.
 * removeFavouriteStreams also serves the favourites screen's delete button.
 */
#include "network/screens/stream_fav_list_view_controller.h"

#include "app/data_helper.h"
#include "library/j_list_view_cell.h"
#include "library/media_factory.h"
#include "library/media_item.h"
#include "library/video_controller_delegate.h"
#include "network/resource_object.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

using namespace platform::ui;

// Without a media factory nothing is removed and nothing is written; unknown or repeated titles
// erase nothing, and the file is written once after all erasures.
void removeFavouriteStreams(const std::vector<std::string>& titles) {
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (!factory) return;
  for (const std::string& title : titles) factory->savedStreams().erase(title);
  factory->saveFavedStreamToFile();
}

StreamFavListViewController::StreamFavListViewController() {
  // The rows are stream addresses, not files: removing a row leaves whatever lies at a path of
  // the same name alone.
  setRemoveFromDisk(false);
}

void StreamFavListViewController::viewDidLoad() {
  JListViewController::viewDidLoad();
  view().setBackgroundColor(Color::clear());
  setSimpleList(true);
}

void StreamFavListViewController::initData() {
  MediaFactory* factory = DataHelper::getMediaFactory();
  // A copy: later changes to the factory's map reach the list only on the next initData.
  streamDic_ = factory ? factory->savedStreams() : std::map<std::string, std::string>{};
  cellHeight_ = kRowHeight;
  listItems_->clear();
  // std::map iterates in byte order of the titles, so "B" comes before "a".
  for (const auto& [title, address] : streamDic_) {
    auto item = std::make_shared<MediaItem>();
    item->setSpItem(MediaItem::kFile);
    item->setItemName(title);
    item->setMediaPath(address);
    listItems_->push_back(item);
  }
}

TableViewCellPtr StreamFavListViewController::cellForRow(TableView& table, const IndexPath& ip) {
  TableViewCellPtr cell = JListViewController::cellForRow(table, ip);
  // A null cell, or a name view that is not a Label, is returned unchanged.
  if (cell)
    if (auto* name = dynamic_cast<Label*>(cell->contentView().viewWithTag(JListViewCell::kTagName)))
      name->setLineBreakMode(LineBreakMode::TruncateMiddle);
  return cell;
}

void StreamFavListViewController::listDidSelectAtIndex(int row) {
  auto item = std::dynamic_pointer_cast<MediaItem>(itemAt(row));
  if (!item) return;
  // Set even when no delegate is there to play it.
  curItem_ = item;
  auto entry = std::make_shared<ResourceObject>();
  entry->resourceAddress = item->mediaPath();
  entry->resourceName = item->itemName();
  entry->rscType = ResourceObject::kTypeTV;
  if (videoControllerDelegate_) videoControllerDelegate_->startPlayStreamMedia(entry);
}

void StreamFavListViewController::commitEditingStyle(TableView& table, CellEditingStyle style, const IndexPath& ip) {
  if (style != CellEditingStyle::Delete) return;
  auto item = std::dynamic_pointer_cast<MediaItem>(itemAt(ip.row));
  // A row that is neither a file nor a folder is not deleted; editing just ends.
  if (!item || (item->spItem() != MediaItem::kFile && item->spItem() != MediaItem::kFolder)) {
    table.setEditing(false, true);
    return;
  }
  removeFavouriteStreams({item->itemName()});
  listItems_->erase(listItems_->begin() + ip.row);
  std::vector<bool> flags = selectedArray();
  // Keeps the flags aligned with the rows: with flags [f,t,t], deleting row 1 leaves [f,t].
  if (ip.row < static_cast<int>(flags.size())) flags.erase(flags.begin() + ip.row);
  setSelectedArray(std::move(flags));
  // The table row goes after the data, so the row counts agree.
  table.deleteRows({ip}, RowAnimation::Fade);
  table.setEditing(false, true);
}

}  // namespace velk
