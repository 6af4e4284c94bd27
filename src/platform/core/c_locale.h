// The "C" locale, for number formatting and parsing that must not follow the process locale.
#pragma once

#include <locale.h>

namespace velk {

// The process-wide "C" locale object (made once).
locale_t cLocale();

// Switches the calling thread to the "C" locale for the life of the object.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(uselocale(cLocale())) {}
  ~ScopedCLocale() { uselocale(previous_); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t previous_;
};

}  // namespace velk
