// The list of favourite streams: one plain row per entry of the media library's favourites
// (title to address). A tap plays the row's stream through the favourites screen; a swipe deletes
// the entry from the favourites file. Rows are not files: deleting one never touches the disk.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/j_list_view_controller.h"

namespace velk {

class MediaItem;
class StreamFavController;
class VideoControllerDelegate;

class StreamFavListViewController : public JListViewController {
 public:
  static constexpr int kRowHeight = 36;

  StreamFavListViewController();

  // One row per favourite, in the dictionary's key order.
  void initData() override;
  // Plays the row's stream as TV.
  void listDidSelectAtIndex(int row) override;

  // A row as the list layer builds it; a title too long for the row (an address saved as the
  // title) loses its middle, so that two of one site still differ in the part shown.
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
  bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
  void commitEditingStyle(platform::ui::TableView& table, platform::ui::CellEditingStyle style,
                          const platform::ui::IndexPath& ip) override;

  void setVideoControllerDelegate(VideoControllerDelegate* d) { videoControllerDelegate_ = d; }  // not owned
  void setParentDel(StreamFavController* parent) { parentDel_ = parent; }                       // not owned

  // The favourites as the list was filled from them.
  const std::map<std::string, std::string>& streamDic() const { return streamDic_; }
  const std::shared_ptr<MediaItem>& curItem() const { return curItem_; }

 protected:
  void viewDidLoad() override;

 private:
  std::map<std::string, std::string> streamDic_;
  std::shared_ptr<MediaItem> curItem_;
  VideoControllerDelegate* videoControllerDelegate_ = nullptr;
  StreamFavController* parentDel_ = nullptr;
};

// Removes the favourites with these titles and writes the favourites file.
void removeFavouriteStreams(const std::vector<std::string>& titles);

}  // namespace velk
