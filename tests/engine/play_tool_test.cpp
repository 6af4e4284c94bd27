// velk-play: its statistics on a generated clip, and how it maps the audio output's audible
// position to media time.
#include <cstdio>
#include <sstream>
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
  log.read(0, 0);  // the record before its first chunk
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
  ASSERT_FALSE(before_seek.empty());
  EXPECT_NE(before_seek.front().pts_ms, 0);  // the record's values before any chunk name none
  ASSERT_EQ(log.silenceFrom().size(), 2u);
  const uint64_t after_seek_silence = log.silenceFrom()[1];
  // The first run's sound begins only at byte 20'000 (900 ms): before it the output played
  // silence, and a picture shown then is that far ahead of the sound.
  const std::vector<ChunkStart> late_sound = {{20'000, 900}};
  struct Case {
    int64_t at_us;
    const std::vector<ChunkStart>* chunks;
    uint64_t silence_from;
    double media_ms;  // < 0: nothing heard can be named
  } cases[] = {
      {50'000, &chunks, 0, 1'050},   // within the first chunk (5'000 bytes in)
      {100'000, &chunks, 0, 1'100},  // 2'000 bytes into the second
      {300'000, &chunks, 0, -1},     // silence after the second chunk
      {450'000, &chunks, 0, 2'050},
      {600'000, &chunks, 0, -1},     // after the last sample
      {100'000, &before_seek, 0, 1'100},
      {450'000, &before_seek, 0, -1},                 // the second run's sound is not the first run's
      {200'000, &after_seek, after_seek_silence, -1},  // still the first run's sound, heard after the seek
      {350'000, &after_seek, after_seek_silence, 19'950},  // the silence before the second run's sound
      {450'000, &after_seek, after_seek_silence, 20'050},
      {50'000, &late_sound, 0, 750},  // 15'000 bytes before the first sound
      {250'000, &late_sound, 0, 950},
  };
  for (const Case& c : cases) {
    const auto heard = play::audibleMediaMs(c.at_us, samples, *c.chunks, 100.0, c.silence_from);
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

  // Display gaps: within one run only.
  std::vector<double> gaps;
  play::displayGaps({{0, 1'000}, {40, 41'000}, {80, 121'000}}, &gaps);
  play::displayGaps({{8'000, 900'000}}, &gaps);
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_NEAR(gaps[0], 40, 0.01);
  EXPECT_NEAR(gaps[1], 80, 0.01);
}

// The held picture: the clock's advance between consecutive new pictures, counted only over the
// sampled stretches in which it ran (anchored, no loading notice), never in a stretch in which a
// picture was shown, never before the first picture or after the last, and a repeated picture
// is not a new one.
TEST(PlayStatsTest, HeldPictureCountsTheClockRunningBetweenNewPictures) {
  // Clock samples every 10 ms: it runs 10 ms a sample, except while the loading notice shows
  // (samples 6 to 9, during which it still reads on) and a stretch where it jumps by 300 ms.
  std::vector<play::ClockSample> clock;
  for (int i = 0; i <= 20; ++i) clock.push_back({i * 10'000, i * 10, i < 6 || i > 9});
  clock[15].clock_ms += 300;
  for (int i = 16; i <= 20; ++i) clock[size_t(i)].clock_ms += 300;
  const std::vector<play::Draw> run = {
      {0, 5'000},                // first picture, in stretch 0-1: nothing before it counts
      {40, 35'000},              // held over stretches 1-2, 2-3: 20 ms
      {40, 52'000, true},        // a repeat: not a new picture
      {80, 125'000},             // 4-5, 10-11, 11-12 (5-6 to 9-10 touch the loading): 30 ms
      {120, 171'000},            // 13-14, 14-15 (the jump: 310), 15-16, 16-17: 340 ms
      {160, 186'000},            // nothing whole between 171 and 186: 0 ms
  };                             // after the last picture (the end) nothing counts
  std::vector<double> held;
  play::heldPictureTimes(run, clock, &held);
  ASSERT_EQ(held.size(), 4u);
  EXPECT_NEAR(held[0], 20, 0.01);
  EXPECT_NEAR(held[1], 30, 0.01);
  EXPECT_NEAR(held[2], 340, 0.01);
  EXPECT_NEAR(held[3], 0, 0.01);
  std::vector<double> none;
  play::heldPictureTimes({{0, 5'000}, {0, 9'000, true}}, clock, &none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(play::p95MaxJson(play::offsetFigures(held)), "{\"p95\": 340.000, \"max\": 340.000}");
  EXPECT_EQ(play::p95MaxJson(play::offsetFigures(none)), "null");
}

// Plays the 10 s clip with the null outputs: the figures it prints and one end report; the
// pictures dropped are those decoded and never shown, and hardly any are. The offset bound only
// tells a working clock (tens of milliseconds here) from a broken one (seconds): the sanitizer
// build on a busy machine is no place to hold the release bars, which bench/playback measures.
TEST(PlayToolTest, PlaysAClipAndPrintsItsStatistics) {
  const std::string cmd = std::string("'") + VELK_PLAY_PATH + "' '" + test::fixturePath("play_10s.mp4") +
                          "' --audio null --video null --seek-at 3:8 2>/dev/null | python3 -c '"
                          "import json, sys; s = json.load(sys.stdin); o = s[\"av_offset_ms\"]; "
                          "print(s[\"end_reports\"], s[\"frames_shown\"] >= 0.85 * (75 + 50), "
                          "s[\"frames_decoded\"] >= s[\"frames_shown\"], abs(o[\"p95\"]) < 250, "
                          "s[\"first_frame_ms\"] > 0, s[\"seek_first_frame_ms\"] > 0, s[\"cpu_s\"] > 0, "
                          "s[\"wall_s\"] > 5, s[\"peak_rss_mb\"] > 0, "
                          "s[\"frames_dropped\"] == s[\"frames_decoded\"] - s[\"frames_shown\"] "
                          "and s[\"frames_dropped\"] <= 0.05 * s[\"frames_decoded\"], "
                          "0 < s[\"held_picture_ms\"][\"p95\"] <= s[\"held_picture_ms\"][\"max\"] < 250, "
                          "s[\"end\"] == {\"kind\": \"finished\", \"detail\": None})'";
  std::string out = test::runCommand(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  EXPECT_EQ(out, "1 True True True True True True True True True True True");
}

// How the playback ended, in the JSON: the tool's own stop, and a medium that cannot be opened.
TEST(PlayToolTest, SaysHowThePlaybackEnded) {
  struct Case {
    const char* file;
    const char* args;
    const char* expected;
  } cases[] = {{"play_10s.mp4", "--stop-at 1", "stopped False"},
               {"random.bin", "", "failed True"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string cmd = std::string("'") + VELK_PLAY_PATH + "' '" + test::fixturePath(c.file) +
                            "' --audio null --video null " + c.args +
                            " 2>/dev/null | python3 -c 'import json, sys; e = json.load(sys.stdin)[\"end\"]; "
                            "print(e[\"kind\"], e[\"detail\"] is not None)'";
    std::string out = test::runCommand(cmd);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(out, c.expected);
  }
}

// Real clips played to the end through the engine by velk-play (null outputs): sound shorter
// than the pictures at three speeds on both decode paths, sound that ends long before the
// pictures, sound no output can play, joined recordings, a late start time, MPEG-2 program
// stream, VP8 and a damaged time stamp. Each ends with one report in about its duration at its
// speed, shows every picture it decodes, decodes nearly all of the container's pictures, and
// never leaves a picture standing for more than three frame durations, with a margin for the
// sanitizer build on a machine that stalls a thread now and then (153 ms over seen once; a
// picture held up by a fault stands for seconds).
constexpr double kSchedulingMargin_ms = 250;

struct EndingClip {
  const char* name;
  const char* file;
  float speed;
  int pictures;       // in the container; 0 for sound alone
  double fps;
  double duration_s;  // of the medium, at speed 1
};

void PrintTo(const EndingClip& c, std::ostream* os) { *os << c.name; }

class PlaysToTheEnd : public ::testing::TestWithParam<EndingClip> {};

TEST_P(PlaysToTheEnd, OnceInItsTimeWithEveryPicture) {
  const EndingClip& c = GetParam();
  char speed[32];
  std::snprintf(speed, sizeof speed, "%g", double(c.speed));
  const std::string cmd = std::string("timeout 60 '") + VELK_PLAY_PATH + "' '" + test::fixturePath(c.file) +
                          "' --audio null --video null --speed " + speed +
                          " 2>/dev/null | python3 -c 'import json, sys; s = json.load(sys.stdin); "
                          "g = s[\"display_gap_ms\"]; "
                          "print(s[\"end_reports\"], s[\"frames_decoded\"], s[\"frames_shown\"], "
                          "g[\"max\"] if g else 0, s[\"wall_s\"])'";
  std::istringstream out(test::runCommand(cmd));
  int end_reports = -1;
  int64_t decoded = -1, shown = -1;
  double gap_max_ms = -1, wall_s = -1;
  out >> end_reports >> decoded >> shown >> gap_max_ms >> wall_s;
  ASSERT_FALSE(out.fail()) << "velk-play gave no figures (it never ended?)";
  EXPECT_EQ(end_reports, 1);
  const double expected_s = c.duration_s / c.speed;
  EXPECT_LE(wall_s, expected_s + 3);
  if (c.pictures == 0) return;
  EXPECT_GE(wall_s, 0.8 * expected_s);
  EXPECT_EQ(shown, decoded);
  // Faster than real time, the late-packet rule may drop a picture the sanitizer build decoded
  // too slowly (as it should: 14 % were dropped once with the whole suite running in parallel);
  // at real time and slower every picture is decoded.
  EXPECT_GE(double(decoded), (c.speed > 1 ? 0.75 : 0.98) * c.pictures);
  EXPECT_LE(decoded, c.pictures);
  // Three frame durations at the play speed, and a margin for a loaded machine's scheduling
  // (a picture that stands still is held up for hundreds of milliseconds).
  EXPECT_LE(gap_max_ms, 3 * 1000 / c.fps / c.speed + kSchedulingMargin_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Clips, PlaysToTheEnd,
    ::testing::Values(
        EndingClip{"ShortSoundSoftware", "short_audio_mpeg4.mkv", 1.0f, 100, 25, 4},
        EndingClip{"ShortSoundSoftwareSpeed2", "short_audio_mpeg4.mkv", 2.0f, 100, 25, 4},
        EndingClip{"ShortSoundSoftwareSpeedHalf", "short_audio_mpeg4.mkv", 0.5f, 100, 25, 4},
        EndingClip{"ShortSoundHardware", "short_audio_h264.mp4", 1.0f, 100, 25, 4},
        EndingClip{"ShortSoundHardwareSpeed2", "short_audio_h264.mp4", 2.0f, 100, 25, 4},
        EndingClip{"ShortSoundHardwareSpeedHalf", "short_audio_h264.mp4", 0.5f, 100, 25, 4},
        EndingClip{"Sound2sOfPictures6s", "audio_2s_video_6s.mp4", 1.0f, 150, 25, 6},
        EndingClip{"Sound2sOfPictures6sSpeed2", "audio_2s_video_6s.mp4", 2.0f, 150, 25, 6},
        EndingClip{"Pcm800HzWithPictures", "pcm_800hz.mkv", 1.0f, 75, 25, 3},
        EndingClip{"Pcm800HzAlone", "pcm_800hz.wav", 1.0f, 0, 0, 2},
        EndingClip{"JoinedRecordings", "joined.ts", 1.0f, 100, 25, 4},
        EndingClip{"JoinedRecordingsSpeed2", "joined.ts", 2.0f, 100, 25, 4},
        EndingClip{"H264TsStartingAt10s", "h264_at10.ts", 1.0f, 150, 25, 6},
        EndingClip{"Mpeg2ProgramStream", "mpeg2_mp2.vob", 1.0f, 100, 25, 4},
        EndingClip{"Vp8", "vp8_6s.webm", 1.0f, 144, 24, 6},
        EndingClip{"OnePictureTimeFarAhead", "far_future.flv", 1.0f, 75, 25, 3},
        EndingClip{"OnePictureTimeFarAheadSpeed2", "far_future.flv", 2.0f, 75, 25, 3}),
    [](const ::testing::TestParamInfo<EndingClip>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velk
