// The "mediaItem" object of velk-probe: the media record's fields after the engine's probe.
#pragma once

#include <string>

#include "json_writer.h"

namespace velk::probe {

// Runs the engine's probe on a media record for `path` and writes "mediaItem": {width, height,
// totalTime, videoInfo, audioInfo, videoValid, audioValid}.
void writeMediaItem(JsonWriter& j, const std::string& path);

}  // namespace velk::probe
