// The subtitle file the media library found for a video: the first of the listed folder's
// subtitle files whose full path holds the video's path without its extension.
#pragma once

#include <string>
#include <vector>

namespace velk {

// "" when none matches.
std::string subtitleFileFor(const std::vector<std::string>& subtitle_files, const std::string& video_path);

}  // namespace velk
