/*
 * Table-driven tests for open_rules. They cover address classification, stream choice per kind,
 * duration and start checks, seek clamping, timestamp conversion, VP8 timestamp repair and
 * metadata copying. Each test runs one function over a case array and compares against its
 * expected columns. kNone is kNoTimestamp, the missing-value marker used throughout the cases.
 */
#include <climits>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "avdecoder/open_rules.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace velk::open_rules {
namespace {

constexpr int64_t kNone = kNoTimestamp;

// The one rule for what an input names, which the engine, the decoder library and the player
// screen all ask.
TEST(AddressKindTest, SchemesPathsAndFileUrls) {
  using enum AddressKind;
  // A scheme needs more than one letter and must start with a letter: "c:" is a drive and "1http"
  // is a path. Both "file" URL spellings match regardless of case.
  const std::pair<const char*, AddressKind> cases[] = {
      {"http://127.0.0.1/a.ts", Network},
      {"HTTPS://host/a.m3u8", Network},
      {"rtsp://host/live", Network},
      {"rtmp+tls:x", Network},          // a scheme without "//" still names a protocol
      {"concat:/a.ts|/b.ts", Network},  // opened as network (and refused there), never as a file
      {"file:///home/a.mkv", FileUrl},
      {"FILE:/home/a.mkv", FileUrl},
      {"/home/a:b.mkv", LocalPath},
      {"films/a.mkv", LocalPath},
      {"c:/films/a.mkv", LocalPath},    // one letter: a drive, not a scheme
      {"1http://x", LocalPath},
      {"", LocalPath},
  };
  for (const auto& [address, kind] : cases) {
    EXPECT_EQ(addressKind(address), kind) << address;
    // isNetworkAddress must agree with addressKind for every case.
    EXPECT_EQ(isNetworkAddress(address), kind == Network) << address;
  }
}

struct ChoiceCase {
  const char* name;
  int want;
  bool pick_last;
  // Streams of one kind are visited in this order, each with its index and whether it has a codec
  // id.
  std::vector<std::pair<int, bool>> streams;  // index, has codec id
  int expected;
};

TEST(StreamChoiceTest, FollowsWantPickLastAndCodecLessStreams) {
  const ChoiceCase cases[] = {
      {"first of the kind", -2, false, {{1, true}, {2, true}}, 1},
      {"first even with pick_last", -2, true, {{1, true}, {2, true}}, 2},
      {"pick_last takes the last", -1, true, {{1, true}, {2, true}}, 2},
      {"explicit index", 2, false, {{1, true}, {2, true}}, 2},
      {"explicit index of another kind", 5, false, {{1, true}, {2, true}}, -1},
      {"none wanted", -1, false, {{1, true}, {2, true}}, -1},
      {"codec-less first consumes -2", -2, false, {{1, false}, {2, true}}, -1},
      {"codec-less last clears pick_last", -1, true, {{1, true}, {2, false}}, -1},
      {"stream after codec-less still chosen", -1, true, {{1, false}, {2, true}}, 2},
      {"codec-less later clears explicit", 1, false, {{1, true}, {2, false}}, -1},
  };
  for (const auto& c : cases) {
    // -2 takes the first stream visited, and when that one is codec-less nothing is chosen. With
    // pick_last, -1 takes the last stream, but a codec-less visit clears any choice made so far,
    // including an explicit index. An explicit index must be among those visited.
    StreamChoice choice(c.want);
    for (auto [index, has_codec] : c.streams) choice.visit(index, has_codec, c.pick_last);
    EXPECT_EQ(choice.chosen(), c.expected) << c.name;
  }
}

TEST(DurationRuleTest, BoundariesOfDurationAndStart) {
  struct Case {
    int64_t duration_us, start_us;
    unsigned expected_ms;
    int64_t expected_start_us;
  };
  // The maximum gives 360'000'000 ms. Durations above it, zero, negative or missing give 0 and
  // leave the start untouched. 1999 us truncates to 1 ms. With a valid duration, a start outside 0
  // to kMaxStart_us, or missing, becomes 0.
  const Case cases[] = {
      {kMaxDuration_us, 0, 360'000'000, 0},
      {kMaxDuration_us + 1, 5, 0, 5},
      {0, 7, 0, 7},
      {-1, 7, 0, 7},
      {kNone, kNone, 0, kNone},
      {1999, 0, 1, 0},
      {10'000'000, kMaxStart_us, 10'000, kMaxStart_us},
      {10'000'000, kMaxStart_us + 1, 10'000, 0},
      {10'000'000, 1, 10'000, 1},
      {10'000'000, -5, 10'000, 0},
      {10'000'000, kNone, 10'000, 0},
  };
  for (const auto& c : cases) {
    int64_t start = c.start_us;
    EXPECT_EQ(durationMs(c.duration_us, &start), c.expected_ms) << c.duration_us << " " << c.start_us;
    EXPECT_EQ(start, c.expected_start_us) << c.duration_us << " " << c.start_us;
  }
}

TEST(SeekClampTest, ClampsToStartAndEnd) {
  struct Case {
    int ms;
    int64_t start_us, duration_us, expected_us;
  };
  // The target is start (0 if missing) plus ms * 1000. It is kept at least start + 1 and, when the
  // duration is positive, at most start + duration - 1. For 20 s from a 1.4 s start with 10 s of
  // duration, that gives 11'399'999. INT_MAX ms needs 64 bits: 2'147'483'647'000.
  const Case cases[] = {
      {0, 0, 10'000'000, 1},
      {5'000, 0, 10'000'000, 5'000'000},
      {100'000, 0, 10'000'000, 9'999'999},
      {10'000, 0, 10'000'000, 9'999'999},
      {0, 1'400'000, 10'000'000, 1'400'001},
      {1'400, 1'400'000, 10'000'000, 1'400'001},
      {20'000, 1'400'000, 10'000'000, 11'399'999},
      // A missing start counts as 0.
      {0, kNone, 10'000'000, 1},
      {3'000, kNone, 10'000'000, 3'000'000},
      // Without a duration there is no upper clamp.
      {100'000, 0, kNone, 100'000'000},
      {100'000, 0, 0, 100'000'000},
      {-5, kNone, kNone, 1},
      {INT_MAX, 0, kNone, int64_t{INT_MAX} * 1000},
      {INT_MIN, 0, kNone, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seekTarget_us(c.ms, c.start_us, c.duration_us), c.expected_us)
        << c.ms << " " << c.start_us << " " << c.duration_us;
  }
}

TEST(TimestampTest, ConvertsTruncatingAndMissingIsZero) {
  struct Case {
    int64_t ts;
    int num, den;
    int64_t expected_ms;
  };
  // ms = ts * num * 1000 / den, truncated toward zero: 3 * 1000 / 7 gives 428. A missing ts or a
  // zero den gives 0, and results beyond int64 saturate at its limits.
  const Case cases[] = {
      {90'000, 1, 90'000, 1'000},
      {3, 1, 7, 428},
      {-1, 1, 1'000, -1},
      {-1, 1, 90'000, 0},  // -0.011 ms truncates toward zero
      {kNone, 1, 1'000, 0},
      {kNone, 1, 90'000, 0},
      {5, 1, 0, 0},
      {INT64_MAX, 1, 1, INT64_MAX},  // saturates instead of overflowing
      {INT64_MIN + 1, 1, 1, INT64_MIN},
      {INT64_MAX / 1000, 1, 1'000, INT64_MAX / 1000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timestampToMs(c.ts, c.num, c.den), c.expected_ms) << c.ts << " " << c.num << "/" << c.den;
  }
}

TEST(Vp8TimestampTest, ReplacesOnlyLargeForwardJumps) {
  struct Case {
    int64_t ts, last, expected;
  };
  // A forward jump of more than 10'000 becomes last + 50: 20'000 after 0 gives 50, and 20'001
  // after 10'000 gives 10'050. A jump of exactly 10'000 is kept, and so is a step back. INT64_MAX
  // after INT64_MIN gives INT64_MIN + 50 without overflow.
  const Case cases[] = {
      {0, 0, 0},          {40, 0, 40},         {80, 40, 80},
      {20'000, 0, 50},    {10'000, 0, 10'000}, {20'001, 10'000, 10'050},
      {20'000, 10'000, 20'000}, {5, 100'000, 5},  // a step back is kept
      {INT64_MAX, INT64_MIN, INT64_MIN + 50},
  };
  for (const auto& c : cases) EXPECT_EQ(vp8Timestamp(c.ts, c.last), c.expected) << c.ts << " " << c.last;
}

TEST(MetadataTest, CopiesOnlyExactLowerCaseKeys) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> entries;
    const char* language;
    const char* title;
  };
  // Only the exact keys "language" and "title" are copied. Other case, prefixes or longer keys
  // leave null, and an empty title is copied as an empty string rather than null.
  const Case cases[] = {
      {{{"language", "eng"}, {"title", "Main"}}, "eng", "Main"},
      {{{"LANGUAGE", "eng"}, {"Title", "Main"}}, nullptr, nullptr},
      {{{"Language", "eng"}, {"title", "T"}}, nullptr, "T"},
      {{{"languages", "x"}, {"lang", "y"}, {"titles", "z"}}, nullptr, nullptr},
      {{}, nullptr, nullptr},
      {{{"title", ""}}, nullptr, ""},
  };
  for (const auto& c : cases) {
    AVDictionary* dict = nullptr;
    // AV_DICT_MULTIKEY keeps every entry even when keys repeat.
    for (auto [k, v] : c.entries) av_dict_set(&dict, k, v, AV_DICT_MULTIKEY);
    char* language = nullptr;
    char* title = nullptr;
    copyLanguageAndTitle(dict, &language, &title);
    if (c.language) {
      ASSERT_NE(language, nullptr);
      EXPECT_STREQ(language, c.language);
    } else {
      EXPECT_EQ(language, nullptr);
    }
    if (c.title) {
      ASSERT_NE(title, nullptr);
      EXPECT_STREQ(title, c.title);
    } else {
      EXPECT_EQ(title, nullptr);
    }
    // The copies are released with av_free, and the dictionary separately.
    av_free(language);
    av_free(title);
    av_dict_free(&dict);
  }
}

}  // namespace
}  // namespace velk::open_rules
