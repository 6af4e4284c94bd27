// One line of the media-record file: 17 fields separated by ",":
//   width, height, currentTime, totalTime, videoValid, audioValid, canUseDefault, isPrivate,
//   key (the path with every "/" removed), audioInfo, videoInfo, encoding,
//   audioIndex, subtitleIndex, videoIndex, ishw, subtitleDelay ("%f").
// The four text fields (9 to 12) are written with "%" as "%25" and "," as "%2C", so that a path,
// a description or an encoding name holding "," still gives 17 fields; a line whose texts hold
// neither character is the same as without escaping. Numbers are written and read in the "C"
// locale.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::record_line {

inline constexpr size_t kFieldCount = 17;
inline constexpr size_t kKeyField = 8;  // zero-based index of the key

std::string escapeField(std::string_view text);
// Decodes "%25" and "%2C" (either case); any other "%" stays as it is.
std::string unescapeField(std::string_view text);
std::vector<std::string_view> split(std::string_view line);
// The path with every "/" removed.
std::string keyOfPath(std::string_view path);
// The decoded key of a line with at least 9 fields; nothing for a shorter line.
std::optional<std::string> keyOfLine(std::string_view line);

}  // namespace velk::record_line
