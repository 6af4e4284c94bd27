// The player screen's subtitle display: the external subtitle loader of the current playback, the
// text on screen and the state of an embedded subtitle stream, advanced by a 0.1 s tick. The
// player screen owns one; velk-play drives the same display so that subtitle timing can be
// checked from outside. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "player/st_item.h"

namespace velk {

class AvDecoderLib;
class MediaItem;
class StHelper;
class SubtitleLabel;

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
  // useSubtitles false (the "st" setting off), and for a stream, no loader is kept. Embedded
  // cues of the position before are dropped (it runs at each start and seek).
  void resetSubtitle(const MediaItem& item, bool useSubtitles);
  // True when the loader holds a subtitle file; the engine is then not asked for embedded ones.
  bool hasExternalFile() const;

  // The file the user picked for this playback; nullopt goes back to matching by name.
  void setExternalSubtitle(std::optional<std::string> path);
  const std::optional<std::string>& externalSubtitle() const { return external_subtitle_; }

  // The subtitle files that matching by name looks in; nullopt (the default) takes those of the
  // media library (the folder it listed last). Kept across playbacks.
  void setSubtitleFiles(std::optional<std::vector<std::string>> paths);

  // One tick after the screen checked that something plays. position_ms: the engine's
  // display_pts, or the system player's time in whole seconds x 1000. The record gives the
  // delay, the total time and the chosen embedded stream; engine may be null (no embedded
  // subtitles). An embedded cue shows from its start to its end on the subtitle time; cues of
  // a SubStation Alpha stream that overlap show one under the other. Returns false when the
  // tick left the text as it was (the label is then not to be touched): the chosen stream is
  // not a subtitle stream of the engine's table, or the engine has no medium open or does not
  // play.
  bool tick(const MediaItem& item, double position_ms, AvDecoderLib* engine);

  // The text on screen (tags stripped, lines separated by line feeds).
  const std::string& text() const { return text_; }
  void clearText() { text_.clear(); }
  // Everything of the last playback dropped: loader, picked file, text, embedded cues.
  void clear();

 private:
  // The codec name of the chosen embedded stream, or null when the engine cannot serve it.
  static const char* embeddedCodec(int index, AvDecoderLib* engine);
  bool tickEmbedded(int index, int t_ms, AvDecoderLib* engine);

  std::unique_ptr<StHelper> loader_;
  std::optional<std::string> external_subtitle_;
  std::optional<std::vector<std::string>> subtitle_files_;
  std::string text_;
  std::vector<StItem> pending_cues_;  // read from the engine, not started yet
  std::vector<StItem> shown_cues_;    // started, not ended; in the order they started
};

// The player's controls that a cue keeps clear of while they show, in the label's superview's
// coordinates.
struct SubtitleClearance {
  float top_y = 0;     // the bottom of the controls along the top edge
  float bottom_y = 0;  // the top of the controls along the bottom edge
  std::vector<platform::ui::Rect> sides;  // the panels shown along the left and right edges
};

// Styles the label for the text and places it over the bottom of the video frame, as wide as the
// frame: as high as the text wrapped within that width, its bottom fontOffset above the frame's
// bottom (20 lower on a phone) but never below it; centred, word-wrapped, outlined, with a shadow
// offset (2, 2). A cue too tall to end there without reaching above the frame's top is set in a
// smaller font (SubtitleLabel::fitTextAbove); the label fits itself again when the frame turns.
// While controls show (`controls`), the cue ends above the bottom ones, starts below the top
// ones, and narrows to the room between the side panels where it would reach beside them.
void showSubtitleText(SubtitleLabel& label, const std::string& text, const SubtitleStyle& style,
                      const platform::ui::Rect& videoFrame, bool phone,
                      const std::optional<SubtitleClearance>& controls = std::nullopt);

// One step of the delay buttons: the number in the delay field plus step_s (an unreadable field
// counts as 0).
float subtitleDelayStep(std::string_view fieldText, float step_s);

}  // namespace velk
