/*
 * Returns the first listed subtitle path that contains the video path minus its extension,
 * checking in list order; returns an empty string when none matches.
 */
#include "library/subtitle_match.h"

#include "platform/core/path_util.h"

namespace velk {

std::string subtitleFileFor(const std::vector<std::string>& subtitle_files, const std::string& video_path) {
  const std::string stem = deletingPathExtension(video_path);
  for (const auto& path : subtitle_files)
    if (path.find(stem) != std::string::npos) return path;
  return {};
}

}  // namespace velk
