/*
 * Turns a subtitle file's raw bytes into UTF-8 text, with decodeSubtitleBytes as the entry. "Auto"
 * goes to decodeAuto, which checks for a two-byte mark and otherwise tries UTF-8, then GB 18030,
 * then Windows Latin 1 on the text up to its first zero byte. A named encoding is looked up; the
 * Unicode forms go through namedUnicodeForm, which drops their mark and settles the byte order.
 * withCrLfLineEnds and isWellFormedUtf8 are separate exported helpers.
 */
#include "player/subtitle_decoding.h"

#include <unicode/ustring.h>

#include "app/shared_fields.h"
#include "app/text_encoding.h"

namespace velk {

namespace {

using namespace std::string_view_literals;

// The platform's Unicode string encodings, as the encoding table numbers them.
constexpr uint32_t kUtf16 = 10;
constexpr uint32_t kUtf32 = 0x8C000100;
constexpr uint32_t kUtf16BE = 0x90000100;
constexpr uint32_t kUtf16LE = 0x94000100;
constexpr uint32_t kUtf32BE = 0x98000100;
constexpr uint32_t kUtf32LE = 0x9C000100;

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf32BEMark = "\0\0\xFE\xFF"sv;
constexpr std::string_view kUtf32LEMark = "\xFF\xFE\0\0"sv;

// Bytes in one fixed-order Unicode form, without the mark that chose it.
struct UnicodeBytes {
  uint32_t form;
  std::string_view bytes;
};

UnicodeBytes afterMark(std::string_view bytes, uint32_t form, std::string_view mark) {
  // Only a mark of the chosen order is removed; a mark of the other order stays and is decoded as
  // text.
  if (bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
  return {form, bytes};
}

// A named Unicode form: UTF-16 and UTF-32 take their byte order from a mark (big endian
// without one); the fixed-order forms skip a mark of their own order.
std::optional<UnicodeBytes> namedUnicodeForm(std::string_view bytes, uint32_t number) {
  switch (number) {
    case kUtf16:
      // Only the little-endian mark needs checking here, because every other start reads big
      // endian and has a big-endian mark skipped.
      if (bytes.starts_with(kUtf16LEMark)) return afterMark(bytes, kUtf16LE, kUtf16LEMark);
      return afterMark(bytes, kUtf16BE, kUtf16BEMark);
    case kUtf32:
      if (bytes.starts_with(kUtf32LEMark)) return afterMark(bytes, kUtf32LE, kUtf32LEMark);
      return afterMark(bytes, kUtf32BE, kUtf32BEMark);
    case kUtf16BE: return afterMark(bytes, kUtf16BE, kUtf16BEMark);
    case kUtf16LE: return afterMark(bytes, kUtf16LE, kUtf16LEMark);
    case kUtf32BE: return afterMark(bytes, kUtf32BE, kUtf32BEMark);
    case kUtf32LE: return afterMark(bytes, kUtf32LE, kUtf32LEMark);
    default: return std::nullopt;
  }
}

std::string_view upToZero(std::string_view bytes) {
  // With no zero byte, find gives npos and substr keeps the whole view.
  return bytes.substr(0, bytes.find('\0'));
}

std::optional<std::string> asUtf8(std::string_view bytes) {
  if (!isWellFormedUtf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

std::optional<std::string> decodeAuto(std::string_view bytes) {
  // A file shorter than two bytes gives a shorter view, matches no mark and goes on to the
  // zero-terminated reading.
  const std::string_view mark = bytes.substr(0, 2);
  if (mark == kUtf16LEMark) return text_encoding::decodeToUtf8(bytes.substr(2), kUtf16LE);
  if (mark == kUtf16BEMark) return text_encoding::decodeToUtf8(bytes.substr(2), kUtf16BE);
  if (mark == "\xEF\xBB") {
    // EF BB without BF starts a character of its own (U+FEC0 to U+FEFF), which stays.
    return asUtf8(bytes.starts_with(kUtf8Mark) ? bytes.substr(kUtf8Mark.size()) : bytes);
  }
  const std::string_view text = upToZero(bytes);
  if (auto utf8 = asUtf8(text)) return utf8;
  if (auto gb = text_encoding::decodeToUtf8(text, text_encoding::kGB18030)) return gb;
  return text_encoding::decodeToUtf8(text, text_encoding::kWindowsLatin1);
}

}  // namespace

std::string withCrLfLineEnds(std::string_view text) {
  std::string out;
  // One spare byte per 16 covers some lone ends growing to two bytes; a longer result just
  // reallocates.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one end because the LF is skipped: "a\r\nb\rc\nd" becomes
      // "a\r\nb\r\nc\r\nd".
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
  // ICU takes int32_t lengths, so a longer input is refused here instead of being cut short by the
  // cast.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // This is a preflight with no destination: valid input reports U_BUFFER_OVERFLOW_ERROR (or
  // success), while a malformed sequence reports another error.
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

std::optional<std::string> decodeSubtitleBytes(std::string_view bytes, std::string_view encoding) {
  if (encoding == "Auto") return decodeAuto(bytes);
  uint32_t number = SharedFields::encodingForName(encoding).value_or(text_encoding::kMacRoman);
  // The Unicode forms decode every byte, because their zero bytes are part of characters rather
  // than an end.
  if (auto unicode = namedUnicodeForm(bytes, number))
    return text_encoding::decodeToUtf8(unicode->bytes, unicode->form);
  return text_encoding::decodeToUtf8(upToZero(bytes), number);
}

}  // namespace velk
