#include "player/subtitle_decoding.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <string>
#include <vector>

#include "player/st_helper.h"

namespace {

using velk::StHelper;

// The UTF-8 master: two cues, the first carrying the text under test.
std::string master(const std::string& text) {
  return "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + text +
         "\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nend\r\n\r\n";
}

std::string viaIconv(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* dst = out.data();
  size_t dst_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &dst, &dst_left), static_cast<size_t>(-1)) << charset;
  iconv_close(cd);
  out.resize(out.size() - dst_left);
  return out;
}

std::string viaIcu(const std::string& utf8, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out(utf8.size() * 4 + 16, '\0');
  int32_t n = ucnv_convert(charset, "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                           utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << charset;
  out.resize(static_cast<size_t>(n));
  return out;
}

std::vector<std::string> cueTexts(const std::string& encoding, const std::string& bytes,
                                  bool* has_st = nullptr) {
  StHelper helper;
  helper.setStEncoding(encoding);
  helper.initSubtitleBytes(bytes, StHelper::kSubRip, 0);
  if (has_st) *has_st = helper.hasST();
  std::string out;
  helper.getMatchedSubTitle(0, out);
  std::vector<std::string> texts;
  for (const auto& cue : helper.subTitleArray()) texts.push_back(cue.subTitle);
  return texts;
}

TEST(SubtitleEncodings, TableOfFixtures) {
  struct Case {
    const char* label;
    std::string encoding;
    std::string bytes;
    std::vector<std::string> texts;
  };
  const std::string mixed = "Grüße — 中文 Привет";
  const std::string ascii = "Plain text";
  const std::vector<std::string> both = {mixed + "\r\n", "end\r\n"};
  const Case cases[] = {
      {"UTF-16LE with mark under Auto", "Auto", "\xFF\xFE" + viaIconv(master(mixed), "UTF-16LE"),
       both},
      {"UTF-16BE with mark under Auto", "Auto", "\xFE\xFF" + viaIconv(master(mixed), "UTF-16BE"),
       both},
      {"UTF-16LE with mark, named", "Unicode(UTF-16LE)",
       "\xFF\xFE" + viaIconv(master(mixed), "UTF-16LE"), both},
      {"UTF-8 with mark under Auto", "Auto", "\xEF\xBB\xBF" + master(mixed), both},
      {"GB18030 under Auto", "Auto", viaIconv(master(mixed), "GB18030"), both},
      {"UTF-8 without mark under Auto reads as GB 18030 (ASCII the same)", "Auto", master(ascii),
       {ascii + "\r\n", "end\r\n"}},
      {"CP1251", "Cyrillic(Windows)", viaIconv(master("Привет, мир"), "CP1251"),
       {"Привет, мир\r\n", "end\r\n"}},
      {"CP932", "Janpanese(Windows,DOS)", viaIconv(master("こんにちは世界"), "CP932"),
       {"こんにちは世界\r\n", "end\r\n"}},
      {"Big5", "Tranditional Chinese(Windows,DOS)", viaIconv(master("繁體中文"), "BIG5"),
       {"繁體中文\r\n", "end\r\n"}},
      {"HZ", "Simplified Chinese(HZ GB 2312)", viaIcu(master("简体中文"), "HZ-GB-2312"),
       {"简体中文\r\n", "end\r\n"}},
      {"Mac Greek", "Greek(Mac OS)", viaIcu(master("Καλημέρα"), "x-mac-greek"),
       {"Καλημέρα\r\n", "end\r\n"}},
      // Mac Arabic has no converter in iconv or ICU: SEEN LAM ALEF MEEM by their byte values.
      {"Mac Arabic", "Arabic(Mac OS)", master("\xD3\xE4\xC7\xE5"), {"سلام\r\n", "end\r\n"}},
      {"unknown name reads as Mac OS Roman", "No Such Encoding", master("caf\x8E"),
       {"café\r\n", "end\r\n"}},
      // Single- and multi-byte encodings read up to the first zero byte; the Unicode forms
      // (whose text is full of them) read every byte.
      {"embedded zero byte in CP1251 ends the text", "Cyrillic(Windows)",
       master("A") + std::string(1, '\0') + master("B"), {"A\r\n", "end\r\n"}},
      {"embedded zero character in UTF-16", "Unicode(UTF-16LE)",
       viaIconv(master("A") + std::string(1, '\0') + master("B"), "UTF-16LE"),
       {"A\r\n", "end\r\n", "B\r\n", "end\r\n"}},
      {"invalid UTF-8 after a UTF-8 mark gives no text", "Auto",
       "\xEF\xBB\xBF" + master("bad \xC3\x28 byte"), {}},
      {"invalid CP932 gives no text", "Janpanese(Windows,DOS)", master("\x81"), {}},
  };
  for (const Case& c : cases) {
    bool has_st = false;
    EXPECT_EQ(cueTexts(c.encoding, c.bytes, &has_st), c.texts) << c.label;
    EXPECT_TRUE(has_st) << c.label;
  }
}

TEST(SubtitleEncodings, MarksAndLineEnds) {
  EXPECT_EQ(velk::decodeSubtitleBytes(std::string("\xFE\xFF\x00\x41", 4), "Auto"), "A");
  EXPECT_EQ(velk::decodeSubtitleBytes("\xEF\xBB\xBF" "A", "Auto"), "A");
  EXPECT_EQ(velk::decodeSubtitleBytes("A", "Auto"), "A");
  EXPECT_EQ(velk::decodeSubtitleBytes("", "Auto"), "");
  EXPECT_EQ(velk::withCrLfLineEnds("a\nb\r\nc\rd\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
  EXPECT_TRUE(velk::isWellFormedUtf8("中文"));
  EXPECT_FALSE(velk::isWellFormedUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(velk::isWellFormedUtf8("\xC0\xAF"));      // overlong
}

}  // namespace
