// What the folder picker and the details screen tell the browser that presents them.
#pragma once

#include <memory>

namespace velk {

class MediaItem;

class ModalScreenParent {
 public:
  virtual ~ModalScreenParent() = default;
  // Closes the modal screen and rescans the listed folder.
  virtual void moveFinished() = 0;
  // Puts a changed record into the file list and saves the records.
  virtual void updateMediaItem(const std::shared_ptr<MediaItem>& item) = 0;
};

}  // namespace velk
