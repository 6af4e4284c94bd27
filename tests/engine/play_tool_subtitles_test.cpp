// velk-play's subtitles: the cues the player screen's subtitle display shows while the engine
// plays real clips (embedded SubRip, ASS and mov_text tracks, a file beside the clip, a delay),
// each with its exact text, shown and cleared on time; and how the tool turns the display's
// text after each tick into cues.
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "play_stats.h"
#include "support/command.h"
#include "support/paths.h"

namespace velk {
namespace {

TEST(SubtitleLogTest, EachChangeOfTextClearsOneCueAndShowsTheNext) {
  play::SubtitleLog log;
  log.observe(0, "");
  log.observe(100, "One");
  log.observe(200, "One");
  log.observe(300, "Two");  // replaced without a gap
  log.observe(400, "");
  log.observe(500, "");
  log.observe(600, "Three");  // still shown at the end
  const auto& e = log.entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].text, "One");
  EXPECT_EQ(e[0].shown_ms, 100);
  EXPECT_EQ(e[0].cleared_ms, 300);
  EXPECT_EQ(e[1].text, "Two");
  EXPECT_EQ(e[1].shown_ms, 300);
  EXPECT_EQ(e[1].cleared_ms, 400);
  EXPECT_EQ(e[2].shown_ms, 600);
  EXPECT_FALSE(e[2].cleared_ms.has_value());
}

// A cue shows once the subtitle time (position + delay) reaches its start, and clears once it
// passes its end: never earlier (the position is the shown picture's time, a whole number of
// ms), and at most one 0.1 s tick plus one picture (40 ms at 25 fps) later, with room for a
// machine running the whole sanitizer suite in parallel delaying the tick (seen late by 160 ms
// and more there). A delay applied the wrong way or not at all is off by seconds.
constexpr double kLate_ms = 100 + 40 + 360;

struct Cue {
  const char* text;
  double start_ms;
  double end_ms;
};

struct SubtitleRun {
  const char* name;
  const char* file;
  std::string subtitle;  // the --subtitle value; "@NAME" for the path of a fixture
  double delay_s;
  double stop_at_s;  // < 0 plays to the end
  std::vector<Cue> cues;
};

void PrintTo(const SubtitleRun& r, std::ostream* os) { *os << r.name; }

// Runs velk-play and returns its lines: end reports, frames shown, whether "subtitles" is
// present, then per cue its text (line feeds as "|"), shown_ms and cleared_ms (-1 for null).
std::vector<std::string> playPath(const std::string& path, const std::string& options) {
  const std::string cmd = std::string("timeout 90 '") + VELK_PLAY_PATH + "' '" + path +
                          "' --audio null --video null " + options +
                          " 2>/dev/null | python3 -c 'import json, sys; s = json.load(sys.stdin); "
                          "print(s[\"end_reports\"]); print(s[\"frames_shown\"]); print(\"subtitles\" in s); "
                          "[print(c[\"text\"].replace(\"\\n\", \"|\"), c[\"shown_ms\"], "
                          "-1 if c[\"cleared_ms\"] is None else c[\"cleared_ms\"], sep=\"\\n\") "
                          "for c in s.get(\"subtitles\", [])]'";
  std::istringstream out(test::runCommand(cmd));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> play(const std::string& file, const std::string& options) {
  return playPath(test::fixturePath(file), options);
}

class ShowsSubtitles : public ::testing::TestWithParam<SubtitleRun> {};

TEST_P(ShowsSubtitles, ExactTextOnTime) {
  const SubtitleRun& run = GetParam();
  std::string subtitle = run.subtitle;
  if (subtitle[0] == '@') subtitle = "'" + test::fixturePath(subtitle.substr(1)) + "'";
  std::string options = "--subtitle " + subtitle + " --sub-delay " + std::to_string(run.delay_s);
  if (run.stop_at_s >= 0) options += " --stop-at " + std::to_string(run.stop_at_s);
  const std::vector<std::string> lines = play(run.file, options);
  ASSERT_GE(lines.size(), 3u) << "velk-play gave no statistics";
  if (run.stop_at_s < 0) {
    EXPECT_EQ(lines[0], "1");  // played to its end
  }
  EXPECT_GT(std::stoi(lines[1]), 0);                // the video plays
  EXPECT_EQ(lines[2], "True");
  const size_t shown = (lines.size() - 3) / 3;
  ASSERT_EQ(shown, run.cues.size());
  const double shift_ms = run.delay_s * 1000;
  for (size_t i = 0; i < shown; ++i) {
    const Cue& cue = run.cues[i];
    const std::string& text = lines[3 + 3 * i];
    const double shown_ms = std::stod(lines[4 + 3 * i]);
    const double cleared_ms = std::stod(lines[5 + 3 * i]);
    // A cue moved before the start shows at the start.
    const double due_ms = std::max(0.0, cue.start_ms - shift_ms);
    EXPECT_EQ(text, cue.text);
    EXPECT_GE(shown_ms, due_ms) << cue.text;
    EXPECT_LE(shown_ms, due_ms + kLate_ms) << cue.text;
    EXPECT_GE(cleared_ms, cue.end_ms - shift_ms) << cue.text;  // an empty sample may clear at the end
    EXPECT_LE(cleared_ms, cue.end_ms - shift_ms + kLate_ms) << cue.text;
  }
}

const std::vector<Cue> kTrackCues = {{"First line|Second line", 1000, 2000}, {"Third cue", 2500, 3200}};

INSTANTIATE_TEST_SUITE_P(
    Clips, ShowsSubtitles,
    ::testing::Values(
        SubtitleRun{"SubRipTrack", "subs_srt.mkv", "2", 0, -1, kTrackCues},
        SubtitleRun{"AssTrack", "subs_ass.mkv", "2", 0, -1,
                    {{"Styled text|second row", 1000, 2000}, {"Plain, with a comma", 2500, 3200}}},
        SubtitleRun{"MovTextTrack", "subs_movtext.mp4", "2", 0, -1, kTrackCues},
        SubtitleRun{"FileBesideTheClip", "subs_beside.mp4", "auto", 0, 3.5, {{"Beside the clip", 1000, 2000}}},
        // The 10.0 s cue at 8.5 s.
        SubtitleRun{"PickedFileEarlier", "subs_beside.mp4", "@subs_beside.srt", 1.5, -1,
                    {{"Beside the clip", 1000, 2000}, {"At ten", 10000, 10500}}},
        // An SRT track played late by 0.5 s.
        SubtitleRun{"TrackLater", "subs_srt.mkv", "2", -0.5, -1,
                    {{"First line|Second line", 1000, 2000}, {"Third cue", 2500, 3200}}}),
    [](const ::testing::TestParamInfo<SubtitleRun>& info) { return std::string(info.param.name); });

// "auto" finds a file beside the clip without a byte-order mark, in whichever of the usual
// encodings it was written, and shows its letters exactly.
TEST(PlayToolSubtitles, FileBesideTheClipInEachEncodingWithoutAMark) {
  struct Case {
    const char* label;
    std::string second_cue;  // the file's bytes
    const char* shown;       // its text shown, in UTF-8
  } cases[] = {
      {"UTF-8", "Zweite Zeile \xC3\xA4\xC3\xB6\xC3\xBC", "Zweite Zeile äöü"},
      {"Latin-1", "Zweite Zeile \xE4\xF6\xFC", "Zweite Zeile äöü"},
      {"GB 18030", "\xD6\xD0\xCE\xC4 \xA8\xB9", "中文 ü"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    ASSERT_EQ(symlink(test::fixturePath("subs_beside.mp4").c_str(), (dir / "clip.mp4").c_str()), 0);
    ASSERT_TRUE(test::writeFile(dir / "clip.srt",
                                "1\r\n00:00:00,500 --> 00:00:01,000\r\nFirst\r\n\r\n"
                                "2\r\n00:00:01,500 --> 00:00:02,000\r\n" +
                                    c.second_cue + "\r\n\r\n"));
    const std::vector<std::string> lines = playPath(dir / "clip.mp4", "--subtitle auto --stop-at 2.5");
    ASSERT_EQ(lines.size(), 3u + 2 * 3) << c.label;
    EXPECT_EQ(lines[3], "First") << c.label;
    EXPECT_EQ(lines[6], c.shown) << c.label;
  }
}

// A subtitle file that cannot be read, or a stream number that is not a subtitle stream, shows
// nothing and the clip plays; without --subtitle the output has no "subtitles".
TEST(PlayToolSubtitles, NothingToShowAndNothingAsked) {
  struct Case {
    const char* file;
    const char* options;
    const char* has_subtitles;
  } cases[] = {
      {"subs_beside.mp4", "--subtitle /nonexistent/gone.srt --stop-at 2", "True"},
      {"subs_srt.mkv", "--subtitle 0 --stop-at 2", "True"},
      {"subs_srt.mkv", "--subtitle 99 --stop-at 2", "True"},
      {"subs_srt.mkv", "--stop-at 2", "False"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = play(c.file, c.options);
    ASSERT_EQ(lines.size(), 3u) << c.options;  // no cues
    EXPECT_GT(std::stoi(lines[1]), 0) << c.options;
    EXPECT_EQ(lines[2], c.has_subtitles) << c.options;
  }
}

}  // namespace
}  // namespace velk
