#include "player/subtitle_decoding.h"

#include <unicode/ustring.h>

#include "app/shared_fields.h"
#include "app/text_encoding.h"

namespace velk {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool isUnicodeForm(uint32_t number) {
  switch (number) {
    case 10: case 0x8C000100: case 0x90000100: case 0x94000100: case 0x98000100: case 0x9C000100:
      return true;
    default:
      return false;
  }
}

std::string_view upToZero(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

std::optional<std::string> withoutMark(std::optional<std::string> text) {
  // UTF-16BE, UTF-32 and UTF-8 converters keep a leading mark as a character (U+FEFF).
  if (text && text->compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) text->erase(0, kUtf8Mark.size());
  return text;
}

}  // namespace

std::string withCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.append("\r\n");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool isWellFormedUtf8(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

std::optional<std::string> decodeSubtitleBytes(std::string_view bytes, std::string_view encoding) {
  if (encoding == "Auto") {
    std::string_view mark = bytes.substr(0, 2);
    if (mark == "\xFF\xFE") return withoutMark(text_encoding::decodeToUtf8(bytes, 10));
    if (mark == "\xFE\xFF") return withoutMark(text_encoding::decodeToUtf8(bytes, 0x90000100));
    if (mark == "\xEF\xBB") {
      if (!isWellFormedUtf8(bytes)) return std::nullopt;
      return withoutMark(std::string(bytes));
    }
    return text_encoding::decodeToUtf8(upToZero(bytes), text_encoding::kGB18030);
  }
  uint32_t number = SharedFields::encodingForName(encoding).value_or(text_encoding::kMacRoman);
  if (isUnicodeForm(number)) return withoutMark(text_encoding::decodeToUtf8(bytes, number));
  return text_encoding::decodeToUtf8(upToZero(bytes), number);
}

}  // namespace velk
