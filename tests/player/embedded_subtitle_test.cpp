/*
 * Checks the conversion of embedded subtitle packets into timed cues, and of a playback position
 * into the time used to look up a subtitle. ASS packets come either in the short form, timed by
 * the packet's start and duration, or as full Dialogue lines that carry their own times. mov_text
 * packets carry a length-prefixed text and get one cue or none. Each cue list is flattened into
 * one string, so a whole result is compared at once.
 */
#include "player/embedded_subtitle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Joins each cue as "start-end:text|", so an empty list gives an empty string and the order of
// cues shows in the result.
std::string describe(const std::vector<velk::StItem>& cues) {
  std::string s;
  for (const auto& c : cues)
    s += std::to_string(c.startStamp) + "-" + std::to_string(c.endStamp) + ":" + c.subTitle + "|";
  return s;
}

TEST(EmbeddedSubtitles, AssPackets) {
  struct Case {
    const char* label;
    std::string data;
    int64_t duration_ms;
    std::string expected;
  };
  // Every case starts at 10000 ms. The end is that start plus duration_ms, so 2500 gives 12500,
  // and a duration of 0 falls back to the default time, 3000 ms here.
  const Case cases[] = {
      {"FFmpeg's form, timed by the packet", "3,0,Default,,0,0,0,,{\\i1}Hello\\NWorld", 2500,
       "10000-12500:Hello\r\nWorld\r\n\r\n|"},
      {"commas in the text", "3,0,Default,,0,0,0,,a, b", 1000, "10000-11000:a, b\r\n\r\n|"},
      {"no duration: the default display time", "3,0,Default,,0,0,0,,x", 0, "10000-13000:x\r\n\r\n|"},
      {"too few fields", "3,0,Default,,0,0,0", 1000, ""},
      {"Dialogue lines timed by themselves",
       "Dialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,one\r\n"
       "Dialogue: 0,0:00:01.50,0:00:03.00,D,,0,0,0,,two\r\n",
       1000, "1000-2000:one\r\n\r\n|1500-3000:two\r\n\r\n|"},
      {"not UTF-8", "3,0,Default,,0,0,0,,\xFF", 1000, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(velk::cuesFromAssPacket(c.data, 10000, c.duration_ms)), c.expected)
        << c.label;
  // The end is INT64_MAX - 5 + 1000, which is past the int64 range, so it must saturate to
  // INT64_MAX and not wrap to a negative stamp.
  EXPECT_EQ(velk::cuesFromAssPacket("0,0,D,,0,0,0,,x", INT64_MAX - 5, 1000)[0].endStamp,
            INT64_MAX);
}

TEST(EmbeddedSubtitles, MovTextPackets) {
  // Each packet starts at 5000 ms and lasts 2000 ms; "none" tells a rejected packet apart from an
  // accepted one whose text is empty.
  auto text = [](const std::string& data) -> std::string {
    auto cue = velk::cueFromMovTextPacket(data, 5000, 2000);
    return cue ? describe({*cue}) : "none";
  };
  EXPECT_EQ(text("\x00\x0bHello\nWorld"s), "5000-7000:Hello\r\nWorld\r\n|");
  EXPECT_EQ(text("\x00\x02Hi\x00\x00\x00\x0cstyl\x00\x00\x00\x00"s), "5000-7000:Hi\r\n|");
  EXPECT_EQ(text("\x00\x00"s), "5000-7000:|");         // clears the display
  EXPECT_EQ(text("\x00\x02\xC3\x28"s), "5000-7000:|");  // not UTF-8
  EXPECT_EQ(text("\x00\x05Hi"s), "none");               // length past the packet
  EXPECT_EQ(text("\x00"s), "none");
  EXPECT_EQ(text(""), "none");
}

TEST(SubtitleTime, DelayAndEndClamp) {
  struct Case {
    const char* label;
    double position_ms, delay_s, total_s;
    int expected;
  };
  // Position plus delay in ms: 8500 + 1.5 s gives 10000. Past a known end it falls back to 3 s
  // before it, so 124000 against 120 s gives 117000; below 0 it becomes 0.
  const Case cases[] = {
      {"a positive delay shows subtitles earlier", 8500, 1.5, 60, 10000},
      {"a negative delay later", 10000, -0.5, 60, 9500},
      {"past the end: 3 s before it", 119000, 5, 120, 117000},
      {"at the end itself: unchanged", 120000, 0, 120, 120000},
      {"unknown length (0) clamps nothing", 45000, 0, 0, 45000},
      {"negative becomes 0", 1000, -2, 60, 0},
      {"short medium: clamp below 0 becomes 0", 5000, 0, 2, 0},
      {"huge values stay in range", 1e300, 0, 0, INT32_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velk::subtitleTimeMs(c.position_ms, c.delay_s, c.total_s), c.expected) << c.label;
}

}  // namespace
