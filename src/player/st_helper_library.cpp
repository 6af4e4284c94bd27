// The loader's entries that take the subtitle files from the media library (kept apart so that
// the parsing compiles without the library).
#include "app/data_helper.h"
#include "library/media_factory.h"
#include "player/st_helper.h"

namespace velk {

std::string StHelper::getSubtitleName(const std::string& video) {
  MediaFactory* factory = DataHelper::getMediaFactory();
  if (!factory) return "";
  return getSubtitleName(video, factory->stFiles());
}

void StHelper::initSubTitle(const std::string& videoName, int start_ms) {
  MediaFactory* factory = DataHelper::getMediaFactory();
  initSubTitle(videoName, start_ms, factory ? factory->stFiles() : std::vector<std::string>{});
}

}  // namespace velk
