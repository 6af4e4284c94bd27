// Subtitle file bytes to UTF-8 text, in the encoding the user chose for the video's record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk {

// "Auto" looks at the first two bytes: FF FE is UTF-16 with its mark, FE FF UTF-16 big endian,
// EF BB UTF-8; anything else is read as GB 18030. Any other name is looked up in the encoding
// table (a name not in it reads as Mac OS Roman). The Unicode forms decode every byte; the other
// encodings read the bytes up to the first zero byte, as a zero-terminated text. A leading
// byte-order mark is not part of the result. Nothing when the bytes are not valid in the encoding.
std::optional<std::string> decodeSubtitleBytes(std::string_view bytes, std::string_view encoding);

// The text with CR LF, lone CR and lone LF line ends all made CR LF.
std::string withCrLfLineEnds(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool isWellFormedUtf8(std::string_view bytes);

}  // namespace velk
