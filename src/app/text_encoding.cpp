/*
 * Converts text bytes in a numbered encoding to UTF-8. charsetForEncoding maps the number to a
 * converter kind and a charset name. decodeToUtf8 then runs that converter: iconv, ICU, a
 * high-byte table, or the built-in Windows Latin 1 mapping. Unknown numbers, and bytes a converter
 * cannot turn into text, give nothing. The Windows Latin 1 path maps every byte.
 */
#include "app/text_encoding.h"

#include <cerrno>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <vector>

#include "app/mac_byte_tables.h"

namespace velk::text_encoding {

namespace {

std::optional<std::string> viaIconv(std::string_view bytes, const char* charset) {
  // A charset iconv does not know makes iconv_open fail, and the result is nothing.
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  // Starts at twice the input plus 16 bytes and grows only on E2BIG. Empty input skips the loop
  // and gives an empty string.
  out.resize(bytes.size() * 2 + 16);
  // iconv takes a non-const char** but only reads the input through it.
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  size_t done = 0;
  bool ok = true;
  while (in_left > 0) {
    char* dst = out.data() + done;
    size_t dst_left = out.size() - done;
    size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    // Counts the bytes written from what is left in the buffer, so a resize can resume at the
    // right offset.
    done = out.size() - dst_left;
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) {
      // Doubles the buffer and carries on; the input pointer and count have already moved past
      // what was converted.
      out.resize(out.size() * 2);
      continue;
    }
    ok = false;  // EILSEQ: invalid bytes; EINVAL: a sequence cut at the end
    break;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  // Trims the unused tail of the buffer.
  out.resize(done);
  return out;
}

std::optional<std::string> viaIcu(std::string_view bytes, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(charset, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // The stop callback makes an unmappable byte an error instead of a substitute character.
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::vector<UChar> utf16(bytes.size() * 2 + 16);
  int32_t n = ucnv_toUChars(conv, utf16.data(), static_cast<int32_t>(utf16.size()), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  ucnv_close(conv);
  // Any failing status, including a UTF-16 buffer too small for the result, gives nothing.
  if (U_FAILURE(status)) return std::nullopt;
  int32_t length = 0;
  status = U_ZERO_ERROR;
  // A preflight call for the UTF-8 length; its expected buffer-overflow status is not treated as a
  // failure.
  u_strToUTF8(nullptr, 0, &length, utf16.data(), n, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string out(static_cast<size_t>(length), '\0');
  status = U_ZERO_ERROR;
  // The exact length leaves no room for a terminator. ICU reports that as a warning, not a
  // failure, and std::string ends the text itself.
  u_strToUTF8(out.data(), length, nullptr, utf16.data(), n, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

// Bytes below 0x80 pass through unchanged. Each higher byte is looked up in a 128-entry table of
// UTF-8 strings, and a null entry fails the whole decode.
std::optional<std::string> viaTable(std::string_view bytes, const char* const* high) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const char* mapped = high[c - 0x80];
    if (!mapped) return std::nullopt;
    out.append(mapped);
  }
  return out;
}

// Handles code points up to 0xFFFF, which is all its callers pass. Example: 0xE9 becomes 0xC3
// (0xC0 | 3), then 0xA9 (0x80 | 0x29).
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Windows Latin 1: bytes 0x80-0x9F from this table, the rest as the same code point.
std::string viaWindowsLatin1(std::string_view bytes) {
  static constexpr char16_t k80To9F[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() * 2);
  // Bytes 0x80 to 0x9F go through the table; every other byte is its own code point, so this path
  // cannot fail.
  for (unsigned char c : bytes) appendUtf8(out, c >= 0x80 && c < 0xA0 ? k80To9F[c - 0x80] : c);
  return out;
}

}  // namespace

// Several numbers share one charset name. Any number not listed gives nothing.
std::optional<Charset> charsetForEncoding(uint32_t number) {
  switch (number) {
    // Platform string encodings.
    case 10: return Charset{Converter::Iconv, "UTF-16BE"};
    case 0x8C000100: return Charset{Converter::Iconv, "UTF-32BE"};
    case 0x90000100: return Charset{Converter::Iconv, "UTF-16BE"};
    case 0x94000100: return Charset{Converter::Iconv, "UTF-16LE"};
    case 0x98000100: return Charset{Converter::Iconv, "UTF-32BE"};
    case 0x9C000100: return Charset{Converter::Iconv, "UTF-32LE"};
    // CoreFoundation string encodings.
    case kMacRoman: return Charset{Converter::Iconv, "MACINTOSH"};
    case 1: return Charset{Converter::Iconv, "CP932"};  // Mac Japanese: nearest Windows page
    case 2: return Charset{Converter::Iconv, "CP950"};  // Mac traditional Chinese
    case 3: return Charset{Converter::Iconv, "CP949"};  // Mac Korean
    case 4: return Charset{Converter::MacTable, "MacArabic"};
    case 5: return Charset{Converter::MacTable, "MacHebrew"};
    case 6: return Charset{Converter::Icu, "x-mac-greek"};
    case 7: return Charset{Converter::Iconv, "MAC-CYRILLIC"};
    case 21: return Charset{Converter::MacTable, "MacThai"};
    case 25: return Charset{Converter::Iconv, "CP936"};  // Mac simplified Chinese
    case 35: return Charset{Converter::Icu, "x-mac-turkish"};
    case 1029: return Charset{Converter::Iconv, "CP737"};
    case 1041: return Charset{Converter::Iconv, "CP851"};
    case 1043: return Charset{Converter::Iconv, "CP855"};
    case 1047: return Charset{Converter::Iconv, "CP862"};
    case 1049: return Charset{Converter::Iconv, "CP864"};
    case 1051: return Charset{Converter::Iconv, "CP866"};
    case 1052: return Charset{Converter::Iconv, "CP869"};
    case 1053: return Charset{Converter::Iconv, "CP874"};
    case 1056: return Charset{Converter::Iconv, "CP932"};
    case 1057: return Charset{Converter::Iconv, "CP936"};
    case 1058: return Charset{Converter::Iconv, "CP949"};
    case 1059: return Charset{Converter::Iconv, "CP950"};
    case 1282: return Charset{Converter::Iconv, "CP1251"};
    case 1285: return Charset{Converter::Iconv, "CP1255"};
    case 1286: return Charset{Converter::Iconv, "CP1256"};
    case kGB18030: return Charset{Converter::Iconv, "GB18030"};
    case 2565: return Charset{Converter::Icu, "HZ-GB-2312"};
    // The name is carried along, but decoding uses the built-in mapping, not a library.
    case kWindowsLatin1: return Charset{Converter::WindowsLatin1, "CP1252"};
    default: return std::nullopt;
  }
}

std::optional<std::string> decodeToUtf8(std::string_view bytes, uint32_t number) {
  auto charset = charsetForEncoding(number);
  if (!charset) return std::nullopt;
  switch (charset->converter) {
    case Converter::Iconv: return viaIconv(bytes, charset->name);
    case Converter::Icu: return viaIcu(bytes, charset->name);
    case Converter::MacTable:
      switch (number) {
        case 4: return viaTable(bytes, kMacArabicHigh);
        case 5: return viaTable(bytes, kMacHebrewHigh);
        // Among the table kinds only 21 reaches this default, since 4 and 5 are handled above.
        default: return viaTable(bytes, kMacThaiHigh);
      }
    case Converter::WindowsLatin1: return viaWindowsLatin1(bytes);
  }
  return std::nullopt;
}

}  // namespace velk::text_encoding
