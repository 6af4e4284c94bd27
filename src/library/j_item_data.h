// The item of the reusable list layer, and the folder-tree entry.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velk {

class JItemData {
 public:
  JItemData() = default;
  virtual ~JItemData() = default;
  JItemData(const JItemData&) = delete;
  JItemData& operator=(const JItemData&) = delete;

  // The name shown in lists.
  std::string itemName() const;
  void setItemName(std::string name);
  // The icon shown in lists, by image name ("Iconfolder.png").
  std::string itemImage() const;
  void setItemImage(std::string image_name);
  // For a file found by a scan, the number of entries the scan had taken before it; else 0.
  int itemIndex() const { return item_index_.load(std::memory_order_relaxed); }
  void setItemIndex(int index) { item_index_.store(index, std::memory_order_relaxed); }

 protected:
  // Guards every text and date field of the item (here and in the kinds derived from it):
  // records are changed on the main thread while the engine's video thread reads some of them.
  // Number fields are atomics instead.
  mutable std::mutex text_mutex_;

 private:
  std::string item_name_;
  std::string item_image_;
  std::atomic<int> item_index_{0};
};

using JItemList = std::vector<std::shared_ptr<JItemData>>;

// An entry of the folder tree (MediaFactory::scanAllFolders).
class MediaFolder : public JItemData {
 public:
  std::string mediaPath() const;
  void setMediaPath(std::string path);
  // Depth in the tree: 0 for the media home.
  int indexLevel() const { return index_level_.load(std::memory_order_relaxed); }
  void setIndexLevel(int level) { index_level_.store(level, std::memory_order_relaxed); }

 private:
  std::string media_path_;
  std::atomic<int> index_level_{0};
};

}  // namespace velk
