/*
 * Turns subtitle packets from a container's embedded stream into timed cues, and works out the
 * time at which the display looks its subtitle up. cuesFromEmbeddedPacket picks a path by codec.
 * SubStation Alpha packets go through cuesFromAssPacket, which either splits "Dialogue:" lines
 * through StHelper::getPureAssText or skips the packet's eight leading fields and times the text
 * with timedEmbeddedCue. mov_text goes through cueFromMovTextPacket, and any other codec becomes
 * plain text. subtitleScreenText puts cue text into the label's line form.
 */
#include "player/embedded_subtitle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "player/st_helper.h"
#include "player/subtitle_decoding.h"

namespace velk {

namespace {

constexpr std::string_view kDialogue = "Dialogue:";
// Fields before the text in FFmpeg's packet form of an event.
constexpr int kPacketFieldsBeforeText = 8;

}  // namespace

StItem timedEmbeddedCue(std::string text, int64_t pts_ms, int64_t duration_ms) {
  int64_t duration = duration_ms > 0 ? duration_ms : kEmbeddedDefaultDuration_ms;
  // The end saturates instead of overflowing; pts 5000 with duration 0 takes the 3000 ms default,
  // giving end 8000.
  int64_t end = pts_ms > INT64_MAX - duration ? INT64_MAX : pts_ms + duration;
  return StItem{pts_ms, end, std::move(text)};
}

std::vector<StItem> cuesFromAssPacket(std::string_view data, int64_t pts_ms, int64_t duration_ms) {
  std::vector<StItem> cues;
  if (!isWellFormedUtf8(data)) return cues;
  size_t marker = data.find(kDialogue);
  if (marker != std::string_view::npos) {
    // Each piece runs from just after one marker to the next marker or the end, and keeps its own
    // times, so pts and duration go unused; "Dialogue: a\r\nDialogue: b" gives the pieces " a\r\n"
    // and " b".
    while (marker != std::string_view::npos) {
      size_t from = marker + kDialogue.size();
      marker = data.find(kDialogue, from);
      auto piece = data.substr(from, marker == std::string_view::npos ? marker : marker - from);
      if (auto cue = StHelper::getPureAssText(piece)) cues.push_back(std::move(*cue));
    }
    return cues;
  }
  size_t from = 0;
  // The text starts after the eighth comma, and commas inside the text stay; fewer than eight
  // commas gives no cue.
  for (int i = 0; i < kPacketFieldsBeforeText; ++i) {
    size_t comma = data.find(',', from);
    if (comma == std::string_view::npos) return cues;
    from = comma + 1;
  }
  cues.push_back(timedEmbeddedCue(StHelper::assCueText(data.substr(from)), pts_ms, duration_ms));
  return cues;
}

std::optional<StItem> cueFromMovTextPacket(std::string_view data, int64_t pts_ms,
                                           int64_t duration_ms) {
  if (data.size() < 2) return std::nullopt;
  // Bytes 0x00 0x05 give a length of 5.
  size_t length = static_cast<unsigned char>(data[0]) << 8 | static_cast<unsigned char>(data[1]);
  // The subtraction cannot wrap because size is at least 2 here.
  if (length > data.size() - 2) return std::nullopt;
  std::string_view text = data.substr(2, length);
  std::string lines;
  // Empty or non-UTF-8 text still yields a cue, with empty text.
  if (isWellFormedUtf8(text) && !text.empty()) {
    // One CR LF after each line, as every cue holds its text.
    lines = withCrLfLineEnds(text);
    if (lines.size() < 2 || lines.compare(lines.size() - 2, 2, "\r\n") != 0) lines.append("\r\n");
  }
  return timedEmbeddedCue(std::move(lines), pts_ms, duration_ms);
}

bool isSubStationAlphaCodec(std::string_view codec) { return codec == "ssa" || codec == "ass"; }

std::string subtitleScreenText(std::string_view cue) {
  std::string text;
  text.reserve(cue.size());
  for (size_t i = 0; i < cue.size(); ++i) {
    if (cue[i] == '\r') {
      if (i + 1 < cue.size() && cue[i + 1] == '\n') ++i;
      text.push_back('\n');
    } else {
      text.push_back(cue[i]);
    }
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::vector<StItem> cuesFromEmbeddedPacket(std::string_view codec, bool pictures, std::string_view data,
                                           int64_t pts_ms, int64_t duration_ms) {
  if (isSubStationAlphaCodec(codec)) {
    std::vector<StItem> cues = cuesFromAssPacket(data, pts_ms, duration_ms);
    // Zero or one cue is returned unchanged.
    if (cues.size() < 2) return cues;
    // The joined cue spans from the first cue's start to the last cue's end, in packet order.
    StItem joined{cues.front().startStamp, cues.back().endStamp, subtitleScreenText(cues.front().subTitle)};
    for (size_t i = 1; i < cues.size(); ++i) joined.subTitle += "\n" + subtitleScreenText(cues[i].subTitle);
    return {std::move(joined)};
  }
  if (codec == "mov_text") {
    std::vector<StItem> cues;
    if (auto cue = cueFromMovTextPacket(data, pts_ms, duration_ms)) cues.push_back(std::move(*cue));
    return cues;
  }
  if (!data.empty() && data.front() == '\0') data.remove_prefix(1);
  std::string text;
  if (!pictures && isWellFormedUtf8(data)) text = data;
  return {timedEmbeddedCue(std::move(text), pts_ms, duration_ms)};
}

int subtitleTimeMs(double position_ms, double delay_s, double totalTime_s) {
  double t = position_ms + delay_s * 1000.0;
  if (std::isnan(t)) return 0;
  // Clamping before the cast keeps the conversion to int defined for huge delays.
  t = std::clamp(t, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
  int t_ms = static_cast<int>(t);
  double end_ms = totalTime_s * 1000.0;
  // With a total of 60 s, t_ms 61000 becomes 57000; a total under 3 s gives a negative value that
  // the max below turns into 0.
  if (end_ms > 0 && t_ms > end_ms) t_ms = static_cast<int>(std::min(end_ms - 3000, double{INT_MAX}));
  return std::max(t_ms, 0);
}

}  // namespace velk
