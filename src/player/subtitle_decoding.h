// Subtitle file bytes to UTF-8 text, in the encoding the user chose for the video's record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

// The whole choice of how a subtitle file's bytes are read, made here once:
// - "Auto" looks at the first two bytes: FF FE is UTF-16 little endian, FE FF UTF-16 big endian,
//   EF BB UTF-8, each reading every byte after the mark. A file without a mark is read up to its
//   first zero byte, as a zero-terminated text: as UTF-8 when the bytes are well-formed UTF-8,
//   else as GB 18030, else (bytes GB 18030 cannot read, Latin-1 text say) as Windows Latin 1, so
//   that a file without a mark always gives a text.
// - Any other name is looked up in the encoding table (a name not in it reads as Mac OS Roman).
//   The Unicode forms decode every byte, after a leading mark of their own; UTF-16 and UTF-32
//   follow a mark's byte order and read big endian without one. The other encodings read the
//   bytes up to the first zero byte.
// The result holds no byte-order mark. Nothing when the bytes are not valid in the encoding.
std::optional<std::string> decodeSubtitleBytes(std::string_view bytes, std::string_view encoding);

// The text with CR LF, lone CR and lone LF line ends all made CR LF.
std::string withCrLfLineEnds(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool isWellFormedUtf8(std::string_view bytes);

}  // namespace velk
