#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/defaults/comma_locale.h"
#include "platform/plist/plist.h"

namespace {

using velk::platform::plist::parse;
using velk::platform::plist::toXml;
using velk::platform::plist::Value;

std::string everyByteButNul() {
  std::string s;
  for (int c = 1; c < 256; ++c) s.push_back(static_cast<char>(c));
  return s;
}

// Texts that a Linux file name can hold; each must come back byte for byte, as a value and as a
// dictionary key.
TEST(Plist, StringsAndKeysRoundTripAnyBytes) {
  const std::string cases[] = {
      "",
      "plain",
      "a&b<c>d\"e'f",
      "&amp; &#65; <![CDATA[x]]> ]]>",
      std::string("ctl\x01\x02\x1f\x7f"),
      "bad\xff\xfe\x80 utf8 \xc3",
      "\xed\xa0\x80 surrogate, \xef\xbf\xbe non-character",
      "tab\tlf\ncr\rcrlf\r\n",
      "   ",
      "  lead and trail  ",
      "/var/mobile/Media/\xe9t\xc3\xa9",
      everyByteButNul(),
  };
  Value dict = Value::ofDict();
  Value array = Value::ofArray();
  for (const auto& s : cases) {
    dict.set("k" + s, Value::ofString(s));
    array.array.push_back(Value::ofString(s));
  }
  auto back = parse(toXml(dict));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, dict);
  auto back_array = parse(toXml(array));
  ASSERT_TRUE(back_array);
  EXPECT_EQ(*back_array, array);
}

TEST(Plist, KindsRoundTripAndNumbersIgnoreTheProcessLocale) {
  velk::test::ScopedCommaLocale comma;
  if (!comma.available()) GTEST_SKIP() << "no locale with a decimal comma";
  Value dict = Value::ofDict();
  dict.set("t", Value::ofBool(true));
  dict.set("f", Value::ofBool(false));
  dict.set("neg", Value::ofInteger(-123456789012));
  dict.set("real", Value::ofReal(1.5));
  dict.set("list", velk::platform::plist::toStringArray({"a", "b"}));
  std::string xml = toXml(dict);
  EXPECT_NE(xml.find("<real>1.5</real>"), std::string::npos) << xml;
  auto back = parse(xml);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, dict);
}

TEST(Plist, RefusesWhatIsNotAPropertyList) {
  std::string good = toXml(velk::platform::plist::toStringArray({"one", "two", "three"}));
  // Every truncation and a run of damaged copies: never a crash.
  for (size_t n = 0; n < good.size(); ++n) (void)parse(good.substr(0, n));
  for (size_t i = 0; i < good.size(); i += 3) {
    std::string bad = good;
    bad[i] = static_cast<char>(bad[i] ^ 0x5a);
    (void)parse(bad);
  }
  EXPECT_FALSE(parse(""));
  EXPECT_FALSE(parse("not a plist"));
  EXPECT_FALSE(parse(std::string("bplist00\0\0\0\0", 12)));
  // Nesting so deep that a recursive reader would overflow its stack is refused up front.
  std::string deep = "<plist>";
  for (int i = 0; i < 100000; ++i) deep += "<array>";
  for (int i = 0; i < 100000; ++i) deep += "</array>";
  deep += "</plist>";
  EXPECT_FALSE(parse(deep));
  // Moderate nesting is fine.
  std::string at_limit, over_limit;
  for (int i = 0; i < 128; ++i) at_limit += "<array>";
  for (int i = 0; i < 128; ++i) at_limit += "</array>";
  over_limit = "<array>" + at_limit + "</array>";
  EXPECT_TRUE(parse("<plist>" + at_limit + "</plist>"));
  EXPECT_FALSE(parse("<plist>" + over_limit + "</plist>"));
  std::string nested = "<plist><array><array><string>x</string></array></array></plist>";
  auto v = parse(nested);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->array.at(0).array.at(0).text, "x");
}

// Levels hidden from a scan of the text (inside comments, CDATA, a duplicate key's replaced value,
// a file cut off half way) are counted on the structure as it is read: refused, never a crash.
TEST(Plist, DeepNestingIsRefusedHoweverItIsWritten) {
  constexpr int kLevels = 400000;  // about 9 MB with the comment trick
  auto repeat = [](std::string_view piece, int n) {
    std::string out;
    out.reserve(piece.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string closes = repeat("</array>", kLevels);
  const std::string cases[] = {
      "<plist>" + repeat("<array><!--</array>-->", kLevels) + closes + "</plist>",
      "<plist>" + repeat("<array><![CDATA[</array>]]>", kLevels) + closes + "</plist>",
      "<plist><dict><key>a</key>" + repeat("<array><!--x-->", kLevels) + closes +
          "<key>a</key><string>b</string></dict></plist>",
      "<plist>" + repeat("<dict><key>k</key>", kLevels),
      "<plist>" + repeat("<array>", kLevels),
  };
  for (const auto& xml : cases) EXPECT_FALSE(parse(xml)) << xml.substr(0, 60);
}

// Forms other writers produce, read as the values they stand for.
TEST(Plist, ReadsTheXmlFormsOfOtherWriters) {
  auto one = [](const std::string& body) { return parse("<plist version=\"1.0\">" + body + "</plist>"); };
  struct Case {
    std::string body;
    Value expected;
  };
  Value dup = Value::ofDict();
  dup.set("a", Value::ofString("2"));
  dup.set("b", Value::ofString("1"));
  const Case cases[] = {
      {"<string>&#65;&#x42;&#xe9;&quot;&apos;&lt;&gt;&amp;</string>",
       Value::ofString("AB\xc3\xa9\"'<>&")},
      {"<string>a<![CDATA[<&>]]>b<!-- note -->c</string>", Value::ofString("a<&>bc")},
      {"<string/>", Value::ofString("")},
      {"<integer> -9223372036854775808 </integer>", Value::ofInteger(INT64_MIN)},
      {"<integer>18446744073709551615</integer>", Value::ofInteger(-1)},
      {"<integer>0x10</integer>", Value::ofInteger(16)},
      {"<real>-1.5e3</real>", Value::ofReal(-1500)},
      {"<true></true>", Value::ofBool(true)},
      {"<false/>", Value::ofBool(false)},
      {"<dict><key>a</key><string>1</string><key>b</key><string>1</string>"
       "<key>a</key><string>2</string></dict>",
       dup},
  };
  for (const auto& c : cases) {
    auto v = one(c.body);
    ASSERT_TRUE(v) << c.body;
    EXPECT_EQ(*v, c.expected) << c.body;
  }
  auto date = one("<date>2001-01-02T00:00:01Z</date>");
  ASSERT_TRUE(date);
  EXPECT_EQ(date->kind, Value::Kind::Date);
  EXPECT_EQ(date->real, 86401.0);
  // Dates at the ends of what the writer can hold come back from a write.
  for (const char* text :
       {"<date>1932-12-13T20:45:52Z</date>", "<date>2069-01-19T03:14:07Z</date>"}) {
    auto edge = one(text);
    ASSERT_TRUE(edge) << text;
    auto again = parse(toXml(*edge));
    ASSERT_TRUE(again) << text;
    EXPECT_EQ(*again, *edge) << text;
  }
  auto data = one("<data>\n\tYWJj\n\tZGU=\n</data>");
  ASSERT_TRUE(data);
  EXPECT_EQ(data->kind, Value::Kind::Data);
  EXPECT_EQ(data->text, "abcde");
  // With the prolog libplist writes, and with a DOCTYPE holding an internal subset.
  EXPECT_TRUE(parse("<?xml version=\"1.0\"?>\n<!DOCTYPE plist [ <!ENTITY x \"y\"> ]>\n"
                    "<!-- c --><plist><array/></plist>\n"));

  const std::string refused[] = {
      "<string>&bogus;</string>",     "<string>&#0;</string>",
      "<string>a<b/>c</string>",      "<integer>12x</integer>",
      "<integer>99999999999999999999</integer>",
      "<date>2001-13-01T00:00:00Z</date>",
      "<date>1932-12-13T20:45:51Z</date>", "<date>2069-01-19T03:14:08Z</date>",
      "<date>9999-12-31T23:59:59Z</date>",
      "<data>YW*j</data>",            "<key>k</key>",
      "<dict><string>v</string></dict>",
      "<array><string>x</string>stray</array>",
      "<unknown/>",                   "",
  };
  for (const auto& body : refused) EXPECT_FALSE(one(body)) << body;
  EXPECT_FALSE(parse(std::string("<plist><string>a\0b</string></plist>", 35)));
  EXPECT_FALSE(parse("<plist><array/></plist>trailing"));
  EXPECT_FALSE(parse("<plist><array/>"));
}

}  // namespace
