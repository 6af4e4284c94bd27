// How a list screen asks its owner to play what the user tapped.
#pragma once

#include <memory>

namespace velk {

class MediaItem;
class ResourceObject;  // a network stream entry (network/)

class VideoControllerDelegate {
 public:
  virtual ~VideoControllerDelegate() = default;
  // Play this file (in the subtitle-picker browser: take it as the player's subtitle file).
  virtual void startPlayMedia(const std::shared_ptr<MediaItem>& item) = 0;
  // Play this stream entry (the favourite-streams list).
  virtual void startPlayStreamMedia(const std::shared_ptr<ResourceObject>& /*entry*/) {}
};

}  // namespace velk
