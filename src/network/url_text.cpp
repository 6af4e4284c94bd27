/*
 * Checks and decodes the text of URLs and form bodies. isValidUTF8 walks the bytes as UTF-8
 * sequences, and percentDecodeUTF8 turns escapes into raw bytes and then requires the whole result
 * to pass that check. parseURLEncodedForm checks the whole body first, then splits it into
 * lower-cased names and raw values.
 */
#include "network/url_text.h"

#include "network/http_head.h"
#include "platform/core/log.h"

namespace velk {

namespace {

// Value of one hex digit in either case; -1 for any other character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool isValidUTF8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // Lead bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and 0xF5 to 0xFF
    // fall through to the refusal below.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      // For example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::optional<std::string> percentDecodeUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two more characters, so a trailing "%" or "%4" fails.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hexValue(text[i + 1]);
    int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
    i += 2;
  }
  // The check runs on the decoded bytes: "%C3%A9" passes, while a lone "%E9" fails.
  if (!isValidUTF8(out)) return std::nullopt;
  return out;
}

void parseURLEncodedForm(std::string_view body, FormFields& fields) {
  if (!isValidUTF8(body)) {
    logf("misformat parameters in POST:%s", "(not UTF-8)");
    return;
  }
  size_t start = 0;
  for (;;) {
    size_t amp = body.find('&', start);
    std::string_view piece = body.substr(start, amp == std::string_view::npos ? amp : amp - start);
    size_t eq = piece.find('=');
    // A piece with no "=" (including the empty piece of an empty body or of a trailing "&") or
    // with two is skipped; a repeated name keeps its last value.
    if (eq == std::string_view::npos || piece.find('=', eq + 1) != std::string_view::npos) {
      logf("misformat parameters in POST:%.*s", int(piece.size()), piece.data());
    } else {
      fields[asciiLowercase(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
}

}  // namespace velk
