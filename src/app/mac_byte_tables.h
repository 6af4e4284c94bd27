// Single-byte Mac OS encodings without a converter in iconv or ICU (see mac_byte_tables.cpp).
#pragma once

namespace velk::text_encoding {

extern const char* const kMacArabicHigh[128];
extern const char* const kMacHebrewHigh[128];
extern const char* const kMacThaiHigh[128];

}  // namespace velk::text_encoding
