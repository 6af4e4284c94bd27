// The player screen's subtitle display: the external subtitle loader of the current playback, the
// text on screen and the state of an embedded subtitle stream, advanced by a 0.1 s tick. The
// player screen owns one; velk-play drives the same display so that subtitle timing can be
// checked from outside. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace velk {

class AvDecoderLib;
class MediaItem;
class StHelper;
class SubtitleLabel;
struct StItem;

// The subtitle style, read from the settings at each start.
struct SubtitleStyle {
  int fontSize = 18;
  int fontOffset = 20;
  int shadowRadius = 2;
  int borderSize = 2;
  platform::ui::Color fontColor{1, 1, 1, 1};
  platform::ui::Color shadowColor{0, 0, 0, 1};
  platform::ui::Color borderColor{1.0f / 3, 1.0f / 3, 1.0f / 3, 1};

  static SubtitleStyle fromSettings();
};

class SubtitleDisplay {
 public:
  SubtitleDisplay();
  ~SubtitleDisplay();
  SubtitleDisplay(const SubtitleDisplay&) = delete;
  SubtitleDisplay& operator=(const SubtitleDisplay&) = delete;

  // Rebuilds the external loader at the record's position (currentTime), in the record's
  // encoding: the picked file when one is set, else the file matching the record's name. With
  // useSubtitles false (the "st" setting off) no loader is kept.
  void resetSubtitle(const MediaItem& item, bool useSubtitles);
  // True when the loader holds a subtitle file; the engine is then not asked for embedded ones.
  bool hasExternalFile() const;

  // The file the user picked for this playback; nullopt goes back to matching by name.
  void setExternalSubtitle(std::optional<std::string> path);
  const std::optional<std::string>& externalSubtitle() const { return external_subtitle_; }

  // One tick after the screen checked that something plays. position_ms: the engine's
  // display_pts, or the system player's time in whole seconds x 1000. The record gives the
  // delay, the total time and the chosen embedded stream; engine may be null (no embedded
  // subtitles). Returns false when the tick left the text as it was.
  bool tick(const MediaItem& item, double position_ms, AvDecoderLib* engine);

  // The text on screen (tags stripped, lines separated by line feeds).
  const std::string& text() const { return text_; }
  void clearText() { text_.clear(); }
  // Everything of the last playback dropped: loader, picked file, text, last cue, hide time.
  void clear();

 private:
  std::unique_ptr<StHelper> loader_;
  std::optional<std::string> external_subtitle_;
  std::string text_;
  std::unique_ptr<StItem> last_cue_;
  int hidden_time_ms_ = 0;
};

// Styles the label for the text and places it over the bottom of the video frame: one line of
// fontSize + 1 per line of text, fontOffset above the bottom (20 lower on a phone).
void showSubtitleText(SubtitleLabel& label, const std::string& text, const SubtitleStyle& style,
                      const platform::ui::Rect& videoFrame, bool phone);

// One step of the delay buttons: the number in the delay field plus step_s (an unreadable field
// counts as 0).
float subtitleDelayStep(std::string_view fieldText, float step_s);

}  // namespace velk
