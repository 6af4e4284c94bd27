// A network stream entry: made by the stream catalogue page and the favourites screen, read by
// the player screen (through std::shared_ptr, as the list layer's delegate declares it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

// The end of a stream address that sends it to the system player.
inline constexpr std::string_view kSystemPlayerMarker = "#forsys";

class ResourceObject {
 public:
  // The kinds of stream (rscType).
  static constexpr int kTypeUnset = 0;
  static constexpr int kTypeTV = 1;
  static constexpr int kTypeRadio = 2;
  static constexpr int kTypeMusic = 3;
  static constexpr int kTypeSeekableVideo = 4;  // a video in which the player allows seeking

  // The stream's title shown by the player; may be absent.
  std::optional<std::string> resourceName;
  // The stream URL; a trailing "#forsys" sends it to the system player.
  std::string resourceAddress;
  int rscType = kTypeUnset;

  // TV and seekable video carry pictures; every other kind is sound only.
  bool hasPictures() const { return rscType == kTypeTV || rscType == kTypeSeekableVideo; }
  bool operator==(const ResourceObject&) const = default;
};

}  // namespace velk
