#include <gtest/gtest.h>

#include <string>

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

// A NUL cannot be written, so a string read with one (from a damaged file) ends before it: what
// is held is what the next write keeps.
TEST(Plist, AStringReadWithANulEndsBeforeIt) {
  const std::string xml =
      std::string("<plist><dict><key>k</key><string>ab") + '\0' + "cd</string></dict></plist>";
  auto v = parse(xml);
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->find("k"));
  EXPECT_EQ(v->find("k")->text, "ab");
  auto again = parse(toXml(*v));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *v);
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
  std::string nested = "<plist><array><array><string>x</string></array></array></plist>";
  auto v = parse(nested);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->array.at(0).array.at(0).text, "x");
}

}  // namespace
