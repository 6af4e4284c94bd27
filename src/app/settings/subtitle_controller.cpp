/*
 * Keeps the one installed style-screen factory and calls it on request.
 */
#include "app/settings/subtitle_controller.h"

namespace velk {

namespace {
SubtitleControllerFactory& factory() {  // main thread only
  static SubtitleControllerFactory f;
  return f;
}
}  // namespace

void setSubtitleControllerFactory(SubtitleControllerFactory f) { factory() = std::move(f); }

// An empty std::function tests false, so without a factory this gives null.
std::shared_ptr<SubtitleController> makeSubtitleController() { return factory() ? factory()() : nullptr; }

}  // namespace velk
