// A locale whose decimal mark is ",", for tests that numbers ignore the process locale. Debian
// images often carry no such locale; one is compiled with localedef into a temporary folder.
#pragma once

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "support/paths.h"

namespace velk::test {

// Sets the process locale to one with a "," decimal mark for the life of the object, when one
// can be had; available() tells.
class ScopedCommaLocale {
 public:
  ScopedCommaLocale() {
    previous_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
      set_ = true;
      return;
    }
    static TempDir dir;
    static bool built = std::system(("localedef -i de_DE -f UTF-8 " + dir.path() +
                                     "/de_DE.UTF-8 >/dev/null 2>&1")
                                        .c_str()) == 0;
    if (!built) return;
    setenv("LOCPATH", dir.path().c_str(), 1);
    set_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~ScopedCommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  bool available() const { return set_ && std::localeconv()->decimal_point[0] == ','; }

 private:
  std::string previous_;
  bool set_ = false;
};

}  // namespace velk::test
