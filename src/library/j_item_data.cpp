/*
 * Each text accessor holds the item's text_mutex_ and returns a copy. A reader on another thread
 * therefore never sees a string halfway through being assigned. Setters take their argument by
 * value and move it in under the same lock.
 */
#include "library/j_item_data.h"

namespace velk {

std::string JItemData::itemName() const {
  std::lock_guard<std::mutex> lock(text_mutex_);
  return item_name_;
}
void JItemData::setItemName(std::string name) {
  std::lock_guard<std::mutex> lock(text_mutex_);
  item_name_ = std::move(name);
}
std::string JItemData::itemImage() const {
  std::lock_guard<std::mutex> lock(text_mutex_);
  return item_image_;
}
void JItemData::setItemImage(std::string image_name) {
  std::lock_guard<std::mutex> lock(text_mutex_);
  item_image_ = std::move(image_name);
}

// MediaFolder uses the text_mutex_ it inherits, so its path and the base name and image share one
// lock.
std::string MediaFolder::mediaPath() const {
  std::lock_guard<std::mutex> lock(text_mutex_);
  return media_path_;
}
void MediaFolder::setMediaPath(std::string path) {
  std::lock_guard<std::mutex> lock(text_mutex_);
  media_path_ = std::move(path);
}

}  // namespace velk
