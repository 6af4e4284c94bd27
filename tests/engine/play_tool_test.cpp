// velk-play: its statistics on a generated clip, and how it maps the audio output's audible
// position to media time.
#include <string>

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "play_stats.h"
#include "support/paths.h"

namespace velk {
namespace {

using play::AudibleSample;
using play::ChunkStart;

// Positions: 100 bytes per ms; chunks at byte 0 (1'000 ms) and 8'000 (1'080 ms); then the output
// played silence until a chunk at byte 40'000 (2'000 ms).
// With a seek the same positions carry two runs: the record is read as the first run's chunks at 0
// and 8'000; during the seek the first run hands out one more chunk at 16'000 (1'160 ms), which the
// record still holds when the second run starts; the second run's first chunk is at 40'000
// (20'000 ms).
TEST(PlayStatsTest, AudibleMediaTimeFollowsTheChunksHeard) {
  const std::vector<AudibleSample> samples = {{0, 0}, {100'000, 10'000}, {400'000, 40'000}, {500'000, 50'000}};
  const std::vector<ChunkStart> chunks = {{0, 1'000}, {8'000, 1'080}, {40'000, 2'000}};
  play::ChunkLog log;
  log.read(0, 1'000);
  log.read(0, 1'000);
  log.read(8'000, 1'080);
  log.read(8'000, 1'080);
  log.startRun(16'000, 1'160);
  log.read(16'000, 1'160);
  log.read(40'000, 20'000);
  ASSERT_EQ(log.runs().size(), 2u);
  const std::vector<ChunkStart>& before_seek = log.runs()[0];
  const std::vector<ChunkStart>& after_seek = log.runs()[1];
  struct Case {
    int64_t at_us;
    const std::vector<ChunkStart>* chunks;
    double media_ms;  // < 0: nothing heard can be named
  } cases[] = {
      {50'000, &chunks, 1'050},   // within the first chunk (5'000 bytes in)
      {100'000, &chunks, 1'100},  // 2'000 bytes into the second
      {300'000, &chunks, -1},     // silence after the second chunk
      {450'000, &chunks, 2'050},
      {600'000, &chunks, -1},     // after the last sample
      {100'000, &before_seek, 1'100},
      {450'000, &before_seek, -1},   // the second run's sound is not the first run's
      {200'000, &after_seek, -1},    // still the first run's sound, heard after the seek
      {450'000, &after_seek, 20'050},
  };
  for (const Case& c : cases) {
    const auto heard = play::audibleMediaMs(c.at_us, samples, *c.chunks, 100.0);
    if (c.media_ms < 0) {
      EXPECT_FALSE(heard.has_value()) << c.at_us;
    } else {
      ASSERT_TRUE(heard.has_value()) << c.at_us;
      EXPECT_NEAR(*heard, c.media_ms, 0.01) << c.at_us;
    }
  }
  std::vector<double> offsets;
  play::avOffsets({{1'060, 50'000}, {1'070, 100'000}}, samples, chunks, 100.0, &offsets);
  const play::OffsetFigures f = play::offsetFigures(offsets);
  EXPECT_EQ(f.count, 2u);
  EXPECT_NEAR(f.mean_ms, -10, 0.01);  // +10 and -30
  EXPECT_NEAR(f.max_ms, 30, 0.01);
}

// Plays the 10 s clip with the null outputs: the figures it prints and one end report; the
// pictures dropped are those decoded and never shown, and hardly any are.
TEST(PlayToolTest, PlaysAClipAndPrintsItsStatistics) {
  const std::string cmd = std::string("'") + VELK_PLAY_PATH + "' '" + test::fixturePath("play_10s.mp4") +
                          "' --audio null --video null --seek-at 3:8 2>/dev/null | python3 -c '"
                          "import json, sys; s = json.load(sys.stdin); o = s[\"av_offset_ms\"]; "
                          "print(s[\"end_reports\"], s[\"frames_shown\"] >= 0.85 * (75 + 50), "
                          "s[\"frames_decoded\"] >= s[\"frames_shown\"], abs(o[\"p95\"]) < 100, "
                          "s[\"first_frame_ms\"] > 0, s[\"seek_first_frame_ms\"] > 0, s[\"cpu_s\"] > 0, "
                          "s[\"wall_s\"] > 5, s[\"peak_rss_mb\"] > 0, "
                          "s[\"frames_dropped\"] == s[\"frames_decoded\"] - s[\"frames_shown\"] "
                          "and s[\"frames_dropped\"] <= 0.05 * s[\"frames_decoded\"])'";
  std::string out = test::runCommand(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  EXPECT_EQ(out, "1 True True True True True True True True True");
}

}  // namespace
}  // namespace velk
