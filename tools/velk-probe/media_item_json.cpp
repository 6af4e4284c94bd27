#include "media_item_json.h"

#include <climits>
#include <filesystem>
#include <memory>

#include "engine/av_decoder_lib.h"
#include "library/media_item.h"

namespace velk::probe {

void writeMediaItem(JsonWriter& j, const std::string& path) {
  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(path);
  // The file size as the library's scan records it (the data rate may be computed from it).
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  item->setFileSize(ec ? 0 : size > INT_MAX ? INT_MAX : static_cast<int>(size));

  // No screen: nothing rebuilds track lists from the stream table here.
  AvDecoderLib lib;
  lib.setInitMediaInfo();
  lib.codec_get_preview(item.get());

  j.key("mediaItem").beginObject();
  j.key("width").value(item->width());
  j.key("height").value(item->height());
  j.key("totalTime").value(item->totalTime());
  j.key("videoInfo").value(item->videoInfo().c_str());
  j.key("audioInfo").value(item->audioInfo().c_str());
  j.key("videoValid").value(item->videoValid());
  j.key("audioValid").value(item->audioValid());
  j.endObject();
}

}  // namespace velk::probe
