/*
 * Formats printf-style text with the calling thread switched to a shared "C" locale. Output under
 * 256 bytes is formatted on the stack; longer output is measured first and then formatted again
 * into an exactly sized string.
 */
#include "platform/core/strformat.h"

#include <cstdio>

#include "platform/core/c_locale.h"

namespace velk {

locale_t cLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

std::string vstrformat(const char* fmt, va_list args) {
  ScopedCLocale c_locale;
  char small[256];
  va_list copy;
  // vsnprintf consumes a va_list, so the first pass uses a copy and the original stays usable for
  // the second.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

std::string strformat(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string out = vstrformat(fmt, args);
  va_end(args);
  return out;
}

}  // namespace velk
