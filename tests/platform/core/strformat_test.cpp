/*
 * Checks that strformat formats printf-style text without a length limit and always writes a point
 * as the decimal mark; the locale part runs only when a comma locale exists and restores the
 * process locale afterwards.
 */
#include "platform/core/strformat.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

TEST(Strformat, FormatsLongTextAndIgnoresTheProcessLocale) {
  EXPECT_EQ(velk::strformat("%s %d fps %d Kbps", "h264", 25, 1200), "h264 25 fps 1200 Kbps");
  std::string long_text(1000, 'x');
  EXPECT_EQ(velk::strformat("<%s>", long_text.c_str()), "<" + long_text + ">");
  // A locale with a decimal comma must not change the output.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    EXPECT_EQ(velk::strformat("%.2f", 1.5), "1.50");
  }
  std::setlocale(LC_ALL, saved.c_str());
  // 2.25 is exact in binary, so this tie rounds to even and gives "2.2".
  EXPECT_EQ(velk::strformat("%.1f MB", 2.25), "2.2 MB");
}
