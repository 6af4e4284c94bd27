// Text in the encodings of the subtitle encoding table (shared_fields.h), turned into UTF-8.
//
// The six Unicode numbers of the table (10, 0x8C000100, 0x90000100, 0x94000100, 0x98000100,
// 0x9C000100) are platform string encodings; every other number is a CoreFoundation string
// encoding. Each maps to a converter:
// - glibc iconv: the Unicode forms, the DOS and Windows code pages, Mac OS Roman (0), Mac
//   Cyrillic and GB 18030 (1586);
// - ICU: HZ, Mac Greek and Mac Turkish;
// - tables of our own (mac_byte_tables.cpp): Mac Arabic, Mac Hebrew and Mac Thai;
// - the Mac OS CJK encodings have no converter here and are read as the nearest Windows code
//   page: Japanese as 932, traditional Chinese as 950, Korean as 949, simplified Chinese as 936;
// - Windows Latin 1 (0x0500, not in the table; the last resort for subtitle files): our own, with
//   the five bytes Windows leaves undefined read as the C1 controls of the same value, so that
//   every byte sequence decodes.
// Byte-order marks are the caller's business: UTF-16 (10) and UTF-32 (0x8C000100) read as big
// endian, and a mark left in the bytes decodes as U+FEFF like any other character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velk::text_encoding {

inline constexpr uint32_t kMacRoman = 0;
inline constexpr uint32_t kGB18030 = 1586;
inline constexpr uint32_t kWindowsLatin1 = 0x0500;

enum class Converter { Iconv, Icu, MacTable, WindowsLatin1 };

struct Charset {
  Converter converter;
  const char* name;  // the iconv or ICU name, or "MacArabic", "MacHebrew", "MacThai", "CP1252"
};

// The converter of an encoding number; nothing for a number without one.
std::optional<Charset> charsetForEncoding(uint32_t number);

// All of `bytes` as UTF-8; nothing when the number has no converter or the bytes are not valid
// in the encoding.
std::optional<std::string> decodeToUtf8(std::string_view bytes, uint32_t number);

}  // namespace velk::text_encoding
