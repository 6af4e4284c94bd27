// Placeholder bodies: the display is being written; these keep the player screen linkable.
#include "player/subtitle_display.h"

#include "player/st_helper.h"
#include "player/st_item.h"

namespace velk {

SubtitleStyle SubtitleStyle::fromSettings() { return {}; }
SubtitleDisplay::SubtitleDisplay() = default;
SubtitleDisplay::~SubtitleDisplay() = default;
void SubtitleDisplay::resetSubtitle(const MediaItem&, bool) { loader_.reset(); }
bool SubtitleDisplay::hasExternalFile() const { return false; }
void SubtitleDisplay::setExternalSubtitle(std::optional<std::string> path) { external_subtitle_ = std::move(path); }
bool SubtitleDisplay::tick(const MediaItem&, double, AvDecoderLib*) { return false; }
void SubtitleDisplay::clear() {
  loader_.reset();
  external_subtitle_.reset();
  text_.clear();
  last_cue_.reset();
  hidden_time_ms_ = 0;
}
void showSubtitleText(SubtitleLabel&, const std::string&, const SubtitleStyle&, const platform::ui::Rect&, bool) {}
float subtitleDelayStep(std::string_view, float step_s) { return step_s; }

}  // namespace velk
