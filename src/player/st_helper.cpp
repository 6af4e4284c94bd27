/*
 * Parses external SRT and SSA/ASS subtitle files into timed cues and answers which cue text
 * belongs to a playback time. A load reads at most just past kMaxFileBytes, decodes the bytes and
 * stores them with CR LF line ends in stBuf_. getMatchedSubTitle then fills subTitleArray_ from
 * stBuf_ lazily: SRT in passes that consume the buffer, ASS in one pass. curStIndex_ keeps the
 * last match, so lookups only scan forward from it. The static helpers parse clock times, strip
 * ASS override blocks and choose a subtitle file whose name contains the video's base name.
 */
#include "player/st_helper.h"

#include <cstdio>
#include <memory>

#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "player/subtitle_decoding.h"

namespace velk {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kDialogue = "Dialogue:";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  auto space = [](char c) { return isBlank(c) || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A decimal number of 1 to 9 digits, white space around it allowed.
std::optional<int64_t> number(std::string_view s) {
  s = trimmed(s);
  // At most nine digits keeps even hours times 3600000 far from int64 overflow.
  if (s.empty() || s.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// h:m:s<separator>fraction, each a plain number; the fraction counts units of unit_ms.
std::optional<int64_t> clockTime(std::string_view text, char separator, int64_t unit_ms) {
  text = trimmed(text);
  size_t first = text.find(':');
  size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  // Exactly two colons are required: "1:02:03,500" parses, "02:03,500" does not.
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos)
    return std::nullopt;
  std::string_view seconds_part = text.substr(second + 1);
  size_t split = seconds_part.find(separator);
  // The seconds part must hold exactly one separator.
  if (split == std::string_view::npos ||
      seconds_part.find(separator, split + 1) != std::string_view::npos)
    return std::nullopt;
  auto h = number(text.substr(0, first));
  auto m = number(text.substr(first + 1, second - first - 1));
  auto s = number(seconds_part.substr(0, split));
  auto f = number(seconds_part.substr(split + 1));
  if (!h || !m || !s || !f) return std::nullopt;
  // The result is in milliseconds: "01:02:03,500" with unit 1 gives 3723500; ASS "0:00:01.5" with
  // unit 10 gives 1050, as the fraction counts hundredths whatever its digit count.
  return *h * 3600000 + *m * 60000 + *s * 1000 + *f * unit_ms;
}

size_t longestLine(std::string_view text) {
  size_t longest = 0;
  size_t start = 0;
  // The condition lets an empty final line after the last CR LF count; "ab\r\ncde" gives 3.
  while (start <= text.size()) {
    size_t end = text.find(kCrLf, start);
    if (end == std::string_view::npos) end = text.size();
    longest = std::max(longest, end - start);
    start = end + kCrLf.size();
  }
  return longest;
}

// Where the fields of an event sit, from the "Format:" line of the events section.
struct AssLayout {
  // The default layout has ten fields with Start at index 1 and End at 2; getPureAssText always
  // uses it, and file parsing uses it until a Format line is seen.
  size_t fields = 10;
  size_t start = 1;
  size_t end = 2;
};

std::vector<std::string_view> commaFields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    size_t comma = s.find(',', from);
    // An empty string yields one empty field; the last field runs to the end.
    out.push_back(s.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (comma == std::string_view::npos) return out;
    from = comma + 1;
  }
}

// A format line needs Start and End and ends in Text; any other keeps the usual layout.
AssLayout layoutOfFormat(std::string_view format) {
  auto names = commaFields(format);
  AssLayout layout;
  std::optional<size_t> start, end;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string_view name = trimmed(names[i]);
    if (equalsIgnoringCase(name, "Start")) start = i;
    if (equalsIgnoringCase(name, "End")) end = i;
  }
  // "Layer, Start, End, Text" gives 4 fields with start 1 and end 2. Because the last name must be
  // Text, Start and End sit before the last field, so assEvent's indexes stay within the fields it
  // collects.
  if (!start || !end || !equalsIgnoringCase(trimmed(names.back()), "Text")) return layout;
  layout.fields = names.size();
  layout.start = *start;
  layout.end = *end;
  return layout;
}

std::optional<StItem> assEvent(std::string_view event, const AssLayout& layout) {
  event = event.substr(0, event.find_first_of("\r\n"));
  // The text is everything after the comma that ends the second-to-last field.
  std::vector<std::string_view> fields;
  size_t from = 0;
  // Only fields minus one fields are split off, so commas inside the text survive; too few commas
  // gives no event.
  while (fields.size() + 1 < layout.fields) {
    size_t comma = event.find(',', from);
    if (comma == std::string_view::npos) return std::nullopt;
    fields.push_back(event.substr(from, comma - from));
    from = comma + 1;
  }
  auto start = StHelper::getMicroSeconds_ASS(fields[layout.start]);
  auto end = StHelper::getMicroSeconds_ASS(fields[layout.end]);
  if (!start || !end) return std::nullopt;
  return StItem{*start, *end, StHelper::assCueText(event.substr(from))};
}

}  // namespace

std::optional<int64_t> StHelper::getMicroSeconds(std::string_view text) {
  return clockTime(text, ',', 1);
}

std::optional<int64_t> StHelper::getMicroSeconds_ASS(std::string_view text) {
  return clockTime(text, '.', 10);
}

std::string StHelper::assCueText(std::string_view field) {
  // Only the first line of the field counts.
  field = field.substr(0, field.find_first_of("\r\n"));
  // Override blocks "{...}" go; a "}" before the next "{" goes alone; a "{" without a closing
  // "}" takes the rest of the line with it. "}" after the last "{" stay.
  std::string plain;
  size_t last_open = field.rfind('{');
  for (size_t i = 0; i < field.size();) {
    // Example: "{\i1}Hi{\i0} there" gives "Hi there"; "a}b{c" gives "ab"; "x{y}z}" gives "xz}".
    if (last_open == std::string_view::npos || i > last_open) {
      plain.append(field.substr(i));
      break;
    }
    char c = field[i];
    if (c == '}') {
      ++i;
    } else if (c == '{') {
      size_t close = field.find('}', i + 1);
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else {
      plain.push_back(c);
      ++i;
    }
  }
  std::string text;
  text.reserve(plain.size() + 2);
  for (size_t i = 0; i < plain.size(); ++i) {
    // Only "\N" becomes CR LF; every other backslash pair stays as written.
    if (plain[i] == '\\' && i + 1 < plain.size() && plain[i + 1] == 'N') {
      text.append(kCrLf);
      ++i;
    } else {
      text.push_back(plain[i]);
    }
  }
  // The event's own line end, and one more.
  text.append(kCrLf);
  // "Hi" becomes "Hi\r\n\r\n".
  text.append(kCrLf);
  return text;
}

std::optional<StItem> StHelper::getPureAssText(std::string_view event) {
  return assEvent(event, AssLayout{});
}

std::optional<int> StHelper::typeOfPath(std::string_view path) {
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view ext = path.substr(dot + 1);
  if (equalsIgnoringCase(ext, "srt")) return kSubRip;
  if (equalsIgnoringCase(ext, "ass") || equalsIgnoringCase(ext, "ssa")) return kSubStationAlpha;
  return std::nullopt;
}

std::string StHelper::getSubtitleName(std::string_view video,
                                      const std::vector<std::string>& stFiles) {
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is used; a
  // leading dot, as in ".mkv", is not taken for an extension.
  std::string_view name = video.substr(video.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  // An empty name would be found in every file name, so it matches nothing.
  if (name.empty()) return "";
  for (const std::string& path : stFiles) {
    std::string_view file = std::string_view(path).substr(path.rfind('/') + 1);
    // Containment, not equality, and the first match in list order wins: "/m/Film.mkv" matches
    // both "Film.en.srt" and "MyFilm.srt".
    if (file.find(name) != std::string_view::npos) return path;
  }
  return "";
}

void StHelper::reset() {
  hasST_ = false;
  decoded_ = false;
  subTitleArray_.clear();
  stBuf_.clear();
  fileLength_ = 0;
  curStIndex_ = 0;
}

void StHelper::initSubTitle(const std::string& videoName, int start_ms,
                            const std::vector<std::string>& stFiles) {
  reset();
  std::string candidate = getSubtitleName(videoName, stFiles);
  if (candidate.empty()) return;
  initSubtitleDirectly(candidate, start_ms);
}

void StHelper::initSubtitleDirectly(const std::string& path, int start_ms) {
  reset();
  auto type = typeOfPath(path);
  // A path without a .srt, .ass or .ssa extension loads nothing.
  if (path.empty() || !type) return;
  stType_ = *type;
  iStartTimeStamp_ = start_ms;
  parseSubtitle(path);
}

void StHelper::parseSubtitle(const std::string& path) {
  // Read-only: the file may sit on a read-only medium or belong to someone else.
  std::string host = platform::hostPath(path);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(host.c_str(), "rb"), &std::fclose);
  if (!file) {
    logf("subtitle file %s cannot be opened", path.c_str());
    return;
  }
  std::string bytes;
  char chunk[65536];
  // Reading goes on until just past kMaxFileBytes, so initSubtitleBytes can see an oversized file
  // and refuse it; a short read ends the loop.
  while (bytes.size() <= kMaxFileBytes) {
    size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.append(chunk, n);
    if (n < sizeof chunk) break;
  }
  if (std::ferror(file.get())) {
    logf("subtitle file %s cannot be read", path.c_str());
    return;
  }
  // initSubtitleBytes resets again, so the type and start time travel as arguments.
  initSubtitleBytes(bytes, stType_, static_cast<int>(iStartTimeStamp_));
}

void StHelper::initSubtitleBytes(std::string_view bytes, int stType, int start_ms) {
  reset();
  if (bytes.size() > kMaxFileBytes) {
    logf("subtitle file refused: larger than %zu bytes", kMaxFileBytes);
    return;
  }
  std::string text;
  // When decoding fails, text stays empty: the file still counts as loaded but yields no cues.
  if (auto decoded = decodeSubtitleBytes(bytes, stEncoding_)) {
    text = withCrLfLineEnds(*decoded);
    if (longestLine(text) > kMaxLineBytes) {
      logf("subtitle file refused: a line is longer than %zu bytes", kMaxLineBytes);
      return;
    }
  }
  // Any type other than SubStation Alpha is parsed as SRT.
  stType_ = stType == kSubStationAlpha ? kSubStationAlpha : kSubRip;
  iStartTimeStamp_ = start_ms;
  // This counts the raw bytes, not the decoded text.
  fileLength_ = bytes.size();
  stBuf_ = std::move(text);
  hasST_ = true;
  decoded_ = true;
}

void StHelper::getMatchedSubTitle(int64_t t_ms, std::string& out) {
  if (!decoded_) return;
  bool matched = false;
  // A time before the cue at curStIndex_ finds no match, so seeking backward clears the output.
  for (size_t i = static_cast<size_t>(curStIndex_); i < subTitleArray_.size(); ++i) {
    const StItem& cue = subTitleArray_[i];
    // A cue covers the span from the previous cue's end to its own end, showing nothing before its
    // start. With cues 1000–2000 and 3000–4000, t 2500 gives empty text, t 3500 the second text,
    // and t 500 no match at all.
    int64_t lower = i == 0 ? cue.startStamp : subTitleArray_[i - 1].endStamp;
    if (lower <= t_ms && t_ms <= cue.endStamp) {
      out = t_ms < cue.startStamp ? std::string() : cue.subTitle;
      curStIndex_ = static_cast<int>(i);
      matched = true;
      break;
    }
  }
  if (!matched) out.clear();
  // The first lookup finds the array empty, so it clears out and only then parses; later lookups
  // refill while two or fewer cues are held.
  if (subTitleArray_.size() <= 2) fillSubTitleArray();
}

void StHelper::fillSubTitleArray() {
  if (stType_ == kSubRip)
    fillSubTitleArray_Srt();
  else
    fillSubTitleArray_Ass();
}

// Cues are blocks of lines separated by empty lines: an optional number line, a time line
// "start --> end", then the text lines. A block without a time line among its first two lines,
// or with a malformed time, is skipped.
void StHelper::fillSubTitleArray_Srt() {
  // A pass adds cues only up to kSrtCuesPerPass in total, so it does nothing once that many are
  // held.
  int limit = kSrtCuesPerPass - static_cast<int>(subTitleArray_.size());
  if (limit < 1) return;
  std::string_view t = stBuf_;
  size_t pos = 0;
  int kept = 0;
  std::vector<std::string_view> block;
  while (pos < t.size() && kept < limit) {
    block.clear();
    while (pos < t.size()) {
      size_t end = t.find(kCrLf, pos);
      if (end == std::string_view::npos) end = t.size();
      std::string_view line = t.substr(pos, end - pos);
      pos = std::min(t.size(), end + kCrLf.size());
      // Blank lines end a block, and blank lines before a block are skipped.
      if (trimmed(line).empty()) {
        if (block.empty()) continue;
        break;
      }
      block.push_back(line);
    }
    if (block.empty()) break;
    size_t time_line = 0;
    while (time_line < 2 && time_line < block.size() &&
           block[time_line].find("-->") == std::string_view::npos)
      ++time_line;
    // A skipped block has still been consumed, because pos has already moved past it.
    if (time_line == 2 || time_line == block.size()) continue;
    std::string_view times = block[time_line];
    size_t arrow = times.find("-->");
    std::string_view end_text = trimmed(times.substr(arrow + 3));
    // Cutting at the first blank drops anything after the end time, so "00:00:02,000 X1:40" still
    // parses.
    end_text = end_text.substr(0, end_text.find_first_of(" \t"));  // position hints may follow
    auto start = getMicroSeconds(times.substr(0, arrow));
    auto end = getMicroSeconds(end_text);
    if (!start || !end) continue;
    StItem cue{*start, *end, {}};
    for (size_t i = time_line + 1; i < block.size(); ++i) {
      cue.subTitle.append(block[i]);
      cue.subTitle.append(kCrLf);
    }
    // Cues that end before the start time are dropped and not counted toward the limit.
    if (cue.endStamp < iStartTimeStamp_) continue;
    subTitleArray_.push_back(std::move(cue));
    ++kept;
  }
  // Only the blocks read are removed, so the next pass resumes right after the last one.
  stBuf_.erase(0, pos);
}

// Events are the "Dialogue:" lines, each ending at its line end; the events section's "Format:"
// line tells how many fields an event has. All events are taken in one pass.
void StHelper::fillSubTitleArray_Ass() {
  std::string_view t = stBuf_;
  AssLayout layout;
  bool in_events = false;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t end = t.find(kCrLf, pos);
    if (end == std::string_view::npos) end = t.size();
    std::string_view line = t.substr(pos, end - pos);
    // pos may step past the end here; the loop then stops.
    pos = end + kCrLf.size();
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    if (startsWith(line, "[")) {
      in_events = equalsIgnoringCase(trimmed(line), "[Events]");
    } else if (in_events && startsWith(line, "Format:")) {
      layout = layoutOfFormat(line.substr(7));
    } else if (startsWith(line, kDialogue)) {
      auto cue = assEvent(line.substr(kDialogue.size()), layout);
      if (cue && cue->endStamp >= iStartTimeStamp_) subTitleArray_.push_back(std::move(*cue));
    }
  }
  // After this one pass, later fills find an empty buffer and add nothing.
  stBuf_.clear();
}

}  // namespace velk
