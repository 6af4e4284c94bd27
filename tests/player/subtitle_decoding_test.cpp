/*
 * Checks that subtitle bytes in many character sets end up as the same UTF-8 cue text. Fixtures
 * come from one UTF-8 SubRip master converted with iconv or ICU, with byte-order marks added by
 * hand where a case needs them. They go through StHelper under an encoding name or "Auto". A
 * second test calls the decoding helpers directly for marks, fallbacks, line-end conversion and
 * UTF-8 checks.
 */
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

// Converts UTF-8 to charset with iconv into a buffer of four bytes per input byte plus 16, enough
// for UTF-32, then trims it to what was written. iconv's LE and BE forms write no byte-order mark,
// so the cases add marks by hand.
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

// The same conversion through ICU; the returned count trims the buffer.
std::string viaIcu(const std::string& utf8, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out(utf8.size() * 4 + 16, '\0');
  int32_t n = ucnv_convert(charset, "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                           utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << charset;
  out.resize(static_cast<size_t>(n));
  return out;
}

// Parses the bytes as SubRip under the named encoding and collects each cue's text. has_st reports
// hasST before the first lookup.
std::vector<std::string> cueTexts(const std::string& encoding, const std::string& bytes,
                                  bool* has_st = nullptr) {
  StHelper helper;
  helper.setStEncoding(encoding);
  helper.initSubtitleBytes(bytes, StHelper::kSubRip, 0);
  if (has_st) *has_st = helper.hasST();
  std::string out;
  // The lookup at 0 makes the parse happen so the cue list is filled.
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
  // Mixes accented Latin, a dash, Han and Cyrillic characters; only the Unicode forms and GB18030
  // carry it whole.
  const std::string mixed = "Grüße — 中文 Привет";
  const std::string ascii = "Plain text";
  // Each decoded text line ends in CR LF, as the SubRip parsing keeps it.
  const std::vector<std::string> both = {mixed + "\r\n", "end\r\n"};
  // Under "Auto", a UTF-16 or UTF-8 mark is honoured, and text without one reads as UTF-8, GB
  // 18030 or Windows Latin 1, by what the bytes fit. A named encoding is read as named, and an
  // unknown name falls back to Mac OS Roman.
  const Case cases[] = {
      {"UTF-16LE with mark under Auto", "Auto", "\xFF\xFE" + viaIconv(master(mixed), "UTF-16LE"),
       both},
      {"UTF-16BE with mark under Auto", "Auto", "\xFE\xFF" + viaIconv(master(mixed), "UTF-16BE"),
       both},
      {"UTF-16LE with mark, named", "Unicode(UTF-16LE)",
       "\xFF\xFE" + viaIconv(master(mixed), "UTF-16LE"), both},
      {"UTF-8 with mark under Auto", "Auto", "\xEF\xBB\xBF" + master(mixed), both},
      {"GB18030 under Auto", "Auto", viaIconv(master(mixed), "GB18030"), both},
      {"ASCII under Auto", "Auto", master(ascii), {ascii + "\r\n", "end\r\n"}},
      {"UTF-8 without mark under Auto", "Auto", master(mixed), both},
      {"UTF-8 without mark under Auto, two-byte letters before the line end", "Auto",
       master("Zweite Zeile äöü"), {"Zweite Zeile äöü\r\n", "end\r\n"}},
      // Latin-1 letters before CR LF are no GB 18030 sequence: read as Windows Latin 1.
      {"Latin-1 under Auto", "Auto", viaIconv(master("Zweite Zeile äöü"), "ISO-8859-1"),
       {"Zweite Zeile äöü\r\n", "end\r\n"}},
      {"Windows Latin 1 under Auto", "Auto", viaIconv(master("„Preis“ – 5 € ÿ"), "CP1252"),
       {"„Preis“ – 5 € ÿ\r\n", "end\r\n"}},
      {"embedded zero byte under Auto ends the text", "Auto",
       master("ä") + std::string(1, '\0') + master("B"), {"ä\r\n", "end\r\n"}},
      {"UTF-16 named follows a little-endian mark", "Unicode(UTF-16)",
       "\xFF\xFE" + viaIconv(master(mixed), "UTF-16LE"), both},
      {"UTF-16 named without a mark is big endian", "Unicode(UTF-16)",
       viaIconv(master(mixed), "UTF-16BE"), both},
      {"UTF-32 named follows a little-endian mark", "Unicode(UTF-32)",
       std::string("\xFF\xFE\0\0", 4) + viaIconv(master(mixed), "UTF-32LE"), both},
      {"UTF-32BE named skips its mark", "Unicode(UTF-32BE)",
       std::string("\0\0\xFE\xFF", 4) + viaIconv(master(mixed), "UTF-32BE"), both},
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
  // hasST is expected true for every case, even those whose text fails to decode and leaves no
  // cues.
  for (const Case& c : cases) {
    bool has_st = false;
    EXPECT_EQ(cueTexts(c.encoding, c.bytes, &has_st), c.texts) << c.label;
    EXPECT_TRUE(has_st) << c.label;
  }
}

TEST(SubtitleEncodings, MarksAndLineEnds) {
  // The big-endian mark is dropped, and 00 41 reads as A.
  EXPECT_EQ(velk::decodeSubtitleBytes(std::string("\xFE\xFF\x00\x41", 4), "Auto"), "A");
  EXPECT_EQ(velk::decodeSubtitleBytes("\xEF\xBB\xBF" "A", "Auto"), "A");
  EXPECT_EQ(velk::decodeSubtitleBytes("A", "Auto"), "A");
  EXPECT_EQ(velk::decodeSubtitleBytes("", "Auto"), "");
  // EF BB without BF is a character (U+FEC0), not a mark.
  EXPECT_EQ(velk::decodeSubtitleBytes("\xEF\xBB\x80" "A", "Auto"), "\xEF\xBB\x80" "A");
  // Neither UTF-8 nor GB 18030: bytes Windows leaves undefined read as the C1 controls.
  EXPECT_EQ(velk::decodeSubtitleBytes("\x81\xFF", "Auto"), "\xC2\x81\xC3\xBF");
  // A GB 18030 text that is not UTF-8 stays GB 18030: "中文" and U+0080.
  EXPECT_EQ(velk::decodeSubtitleBytes("\xD6\xD0\xCE\xC4\x81\x30\x81\x30", "Auto"),
            "中文\xC2\x80");
  // LF, lone CR and CR LF each become one CR LF, so an existing CR LF is not doubled.
  EXPECT_EQ(velk::withCrLfLineEnds("a\nb\r\nc\rd\n\n"), "a\r\nb\r\nc\r\nd\r\n\r\n");
  EXPECT_TRUE(velk::isWellFormedUtf8("中文"));
  EXPECT_FALSE(velk::isWellFormedUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(velk::isWellFormedUtf8("\xC0\xAF"));      // overlong
}

}  // namespace
