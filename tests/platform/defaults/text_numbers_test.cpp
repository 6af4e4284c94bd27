/*
 * Checks the lenient readers that turn text into numbers. Integers skip leading blanks, take one
 * optional sign, stop at the first non-digit and clamp to the type's range, so "99999999999" gives
 * INT_MAX. Reals use a point whatever the locale and stop at a comma or a second point.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/defaults/comma_locale.h"
#include "platform/defaults/text_numbers.h"

namespace {

using namespace velk::platform;

TEST(TextNumbers, IntegerTable) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"45", 45},      {"  -7x", -7},  {"+12", 12},     {"abc", 0},    {"", 0},
               {"0", 0},        {"1.9", 1},     {"99999999999", INT_MAX},
               {"-99999999999", INT_MIN},       {"- 5", 0},      {"007", 7}};
  for (const auto& c : cases) EXPECT_EQ(intValueOfText(c.text), c.value) << c.text;
  EXPECT_EQ(longValueOfText("-9223372036854775808"), LLONG_MIN);
  EXPECT_EQ(longValueOfText("99999999999999999999"), LLONG_MAX);
}

TEST(TextNumbers, RealsReadWithAPointWhateverTheLocale) {
  velk::test::ScopedCommaLocale comma;
  // Without a comma locale the point-versus-comma rows would prove nothing, so the test is
  // skipped.
  if (!comma.available()) GTEST_SKIP() << "no locale with a decimal comma";
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1.500000", 1.5}, {"6.1.3", 6.1}, {" -0.25", -0.25}, {"0", 0}, {"x", 0},
               {"inf", 0},        {"0x10", 0},    {".5", 0.5},       {"1,5", 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(doubleValueOfText(c.text), c.value) << c.text;
}

TEST(TextNumbers, BoolTable) {
  // As the table shows, words starting with y or t in either case and nonzero numbers with blanks
  // or a sign count as true; other words and zero in any spelling count as false.
  for (const char* yes : {"YES", "yes", "true", "T", "1", " 7", "+01", "y"})
    EXPECT_TRUE(boolValueOfText(yes)) << yes;
  for (const char* no : {"NO", "false", "0", "", "000", "maybe", "-0"})
    EXPECT_FALSE(boolValueOfText(no)) << no;
}

}  // namespace
