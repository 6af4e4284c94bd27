// A record opened on the player screen's engine path ("useipod" off), for the controls' and the
// subtitle panel's tests.
#pragma once

#include <memory>
#include <string>

#include "video_display_scene.h"

namespace velk::test {

// Opens the fixture through the engine and waits until it plays; null when it never does.
inline std::shared_ptr<MediaItem> playOnEngine(VideoDisplayScene& s, const std::string& fixture) {
  DataHelper::setUseIpod(false);
  auto item = s.record(fixture);
  s.open(item);
  return s.untilEnginePlays() ? item : nullptr;
}

}  // namespace velk::test
