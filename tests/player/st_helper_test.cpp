/*
 * Tests the subtitle loader on SubRip and SubStation Alpha bytes and files: parsing, time stamps,
 * lookup by playback time, name matching and refused files. Bytes are given first and parsed on
 * the first lookup, so tests look up once before reading the cue list or expecting text. Lookups
 * on one loader go forward and an earlier time finds nothing, so a seek backwards gets a new
 * loader.
 */
#include "player/st_helper.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "support/paths.h"

namespace {

using velk::StHelper;
using velk::StItem;

// Decodes the bytes and runs the first lookup, which parses; answers the cues held.
std::vector<StItem> cuesOf(StHelper& helper, const std::string& bytes, int type = StHelper::kSubRip,
                           int start_ms = 0) {
  helper.initSubtitleBytes(bytes, type, start_ms);
  std::string out = "untouched";
  // Time 0 only triggers the parse; the first lookup yields no text, so out is not checked.
  helper.getMatchedSubTitle(0, out);
  return helper.subTitleArray();
}

std::vector<StItem> cuesOf(const std::string& bytes, int type = StHelper::kSubRip,
                           int start_ms = 0) {
  StHelper helper;
  return cuesOf(helper, bytes, type, start_ms);
}

// One "start-end:text|" entry per cue in order; no cues give "", and a cue without text gives e.g.
// "1000-2000:|".
std::string describe(const std::vector<StItem>& cues) {
  std::string s;
  for (const StItem& c : cues)
    s += std::to_string(c.startStamp) + "-" + std::to_string(c.endStamp) + ":" + c.subTitle + "|";
  return s;
}

const char kThreeCues[] =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,500\r\nTwo\r\nlines\r\n\r\n"
    "3\r\n00:00:05,000 --> 00:00:06,000\r\nThree\r\n\r\n";

TEST(SubRipParsing, TableOfFiles) {
  struct Case {
    const char* label;
    std::string file;
    int start_ms;
    std::string expected;
  };
  // Each text line keeps its CR LF, the last one included, so cue two's text is
  // "Two\r\nlines\r\n".
  const std::string all = "1000-2000:One\r\n|3000-4500:Two\r\nlines\r\n|5000-6000:Three\r\n|";
  std::string lf_only = kThreeCues;
  // Erases the CR of each CR LF (one byte at its position), searching again from the start until
  // none is left.
  for (size_t at; (at = lf_only.find("\r\n")) != std::string::npos;) lf_only.erase(at, 1);
  // The start time drops only cues that end before it: with 4000, 1000-2000 goes while 3000-4500
  // stays. A time line that ends the file gives an empty text.
  const Case cases[] = {
      {"CR LF, every cue including the first and the last", kThreeCues, 0, all},
      {"LF only", lf_only, 0, all},
      {"no trailing blank line",
       "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,500\r\nTwo",
       0, "1000-2000:One\r\n|3000-4500:Two\r\n|"},
      {"no line end at all after the last time line",
       "1\r\n00:00:01,000 --> 00:00:02,000", 0, "1000-2000:|"},
      {"single cue numbered 1", "1\r\n00:00:01,000 --> 00:00:02,000\r\nOnly\r\n", 0,
       "1000-2000:Only\r\n|"},
      {"byte-order mark right before a time line",
       "\xEF\xBB\xBF" "00:00:01,000 --> 00:00:02,000\r\nOne\r\n", 0, "1000-2000:One\r\n|"},
      {"leading blank lines", "\r\n \r\n1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n", 0,
       "1000-2000:One\r\n|"},
      {"missing --> skips that cue only",
       "1\r\n00:00:01,000 00:00:02,000\r\nLost\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nKept\r\n",
       0, "3000-4000:Kept\r\n|"},
      {"malformed times skip their cue",
       "1\r\n00:01,000 --> 00:00:02,000\r\nA\r\n\r\n"
       "2\r\n00:00:01.000 --> 00:00:02,000\r\nB\r\n\r\n"
       "3\r\n00:00:x1,000 --> 00:00:02,000\r\nC\r\n\r\n"
       "4\r\n00:00:01,000 --> \r\nD\r\n\r\n"
       "5\r\n00:00:07,000 --> 00:00:08,000\r\nE\r\n\r\n",
       0, "7000-8000:E\r\n|"},
      {"position hints after the end time",
       "1\r\n00:00:01,000 --> 00:00:02,000 X1:10 X2:20\r\nA\r\n", 0, "1000-2000:A\r\n|"},
      {"a cue ending before the start is dropped, one across the start kept", kThreeCues, 4000,
       "3000-4500:Two\r\nlines\r\n|5000-6000:Three\r\n|"},
      {"overlapping cues stay in file order",
       "1\r\n00:00:01,000 --> 00:00:05,000\r\nLong\r\n\r\n2\r\n00:00:02,000 --> 00:00:03,000\r\n"
       "Inner\r\n\r\n",
       0, "1000-5000:Long\r\n|2000-3000:Inner\r\n|"},
      {"no number line", "00:00:01,000 --> 00:00:02,000\r\nA\r\n", 0, "1000-2000:A\r\n|"},
      {"empty file", "", 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describe(cuesOf(c.file, StHelper::kSubRip, c.start_ms)), c.expected) << c.label;
}

TEST(SubRipParsing, OnePassTakesAtMostTheCueLimit) {
  std::string file;
  for (int i = 0; i < StHelper::kSrtCuesPerPass + 5; ++i)
    file += "1\n00:00:00,000 --> 00:00:01,000\nx\n\n";
  StHelper helper;
  // One parse keeps just kSrtCuesPerPass cues, so the five beyond the limit are not in the list.
  EXPECT_EQ(cuesOf(helper, file).size(), static_cast<size_t>(StHelper::kSrtCuesPerPass));
  std::string out;
  // The cues taken still answer: 500 ms lies inside 0-1000.
  helper.getMatchedSubTitle(500, out);
  EXPECT_EQ(out, "x\r\n");
}

TEST(SubtitleTimes, ParsedOnlyInTheirShape) {
  // Results are in milliseconds: 3,600,000 + 120,000 + 3,000 + 4 = 3,723,004.
  EXPECT_EQ(StHelper::getMicroSeconds("01:02:03,004"), 3723004);
  // Surrounding spaces and line ends are ignored, and the digits after the comma count as written:
  // ",5" adds 5 ms, not 500.
  EXPECT_EQ(StHelper::getMicroSeconds(" 10:00:00,5 \r\n"), 36000005);
  // The ASS form has centiseconds after a point: .45 adds 450, giving 3,723,450.
  EXPECT_EQ(StHelper::getMicroSeconds_ASS("1:02:03.45"), 3723450);
  EXPECT_EQ(StHelper::getMicroSeconds_ASS("0:00:01.50"), 1500);
  // Each of these gives no value: missing or extra fields, a letter or sign, an empty fraction, an
  // hour far too large, or a point where SubRip has a comma. The ASS form likewise refuses a
  // comma.
  for (const char* bad : {"", "1:2", "1:2:3", "1:2:3,4,5", "1:2:3:4,5", "a:00:01,000", "-1:00:01,000",
                          "1:00:01,", "1234567890:00:00,000", "1:00:01.000"})
    EXPECT_FALSE(StHelper::getMicroSeconds(bad)) << bad;
  EXPECT_FALSE(StHelper::getMicroSeconds_ASS("0:00:01,50"));
}

TEST(SubtitleLookup, TableOfTimes) {
  // Cues 1000-2000 "One", 3000-4500 "Two", 5000-6000 "Three"; lookups in order on one loader.
  StHelper helper;
  helper.initSubtitleBytes(kThreeCues, StHelper::kSubRip, 0);
  struct Step {
    const char* label;
    int64_t t_ms;
    std::string text;
    int index;
  };
  // All steps share one loader, so each index carries into the next step. A cue's end time still
  // matches, and a gap or a time past the last cue gives an empty text.
  const Step steps[] = {
      {"first lookup parses and writes nothing", 1500, "", 0},
      {"inside the first cue", 1500, "One\r\n", 0},
      {"exactly at a cue's end", 2000, "One\r\n", 0},
      {"in a gap: empty, index moves to the later cue", 2500, "", 1},
      {"exactly at the next start", 3000, "Two\r\nlines\r\n", 1},
      {"last cue", 6000, "Three\r\n", 2},
      {"past the last cue", 7000, "", 2},
      {"backwards on the same loader finds nothing", 1500, "", 2},
  };
  for (const Step& s : steps) {
    // Reset each step so a lookup that left the text alone would show as a failure.
    std::string out = "stale";
    helper.getMatchedSubTitle(s.t_ms, out);
    EXPECT_EQ(out, s.text) << s.label;
    EXPECT_EQ(helper.curStIndex(), s.index) << s.label;
  }
  // After a seek backwards the player makes a new loader at the new position.
  StHelper after_seek;
  // Started at 1200, the loader keeps the 1000-2000 cue because it ends after the start.
  after_seek.initSubtitleBytes(kThreeCues, StHelper::kSubRip, 1200);
  std::string out;
  after_seek.getMatchedSubTitle(1200, out);
  after_seek.getMatchedSubTitle(1200, out);
  EXPECT_EQ(out, "One\r\n");
}

TEST(SubtitleLookup, WithoutADecodedFileLeavesTheTextAlone) {
  StHelper helper;
  std::string out = "kept";
  // With no bytes given the lookup leaves out as it was.
  helper.getMatchedSubTitle(1000, out);
  EXPECT_EQ(out, "kept");
  EXPECT_FALSE(helper.hasST());
}

// Only the good events become cues: the Comment line, the event with too few fields, the one with
// a bad time and the [Fonts] data give none. The "Too,few" text keeps its comma because text is
// the last field.
const char kAssFile[] =
    "[Script Info]\r\nTitle: x\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, Bold, Italic, Underline, "
    "StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline\r\n"
    "Style: Default,Arial,20,&H00FFFFFF,0,0,0,0,100,100,0,0,1,2\r\n\r\n"
    "[Events]\r\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
    "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,{\\i1}Hello\\NWorld\r\n"
    "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,not shown\r\n"
    "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Too,few\r\n"
    "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0\r\n"
    "Dialogue: 0,0:0x:05.00,0:00:06.00,Default,,0,0,0,,bad time\r\n"
    "Dialogue: 0,0:00:07.00,0:00:08.00,Default,,0,0,0,,a, b {\\b1}bold{\\b0} }end\r\n"
    "\r\n[Fonts]\r\nfontname: x.ttf\r\nDialogue-like data\r\n";

TEST(SubStationAlphaParsing, EventsEndAtTheirLine) {
  // Each ASS cue text ends in an extra CR LF, \N becomes CR LF, and override blocks in braces are
  // removed.
  std::string expected =
      "1500-4000:Hello\r\nWorld\r\n\r\n|"
      "5000-6000:Too,few\r\n\r\n|"
      "7000-8000:a, b bold }end\r\n\r\n|";
  EXPECT_EQ(describe(cuesOf(kAssFile, StHelper::kSubStationAlpha)), expected);
  // LF line ends, no trailing line end: the last event still shows.
  EXPECT_EQ(describe(cuesOf("[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,S,,0,0,0,,Last",
                            StHelper::kSubStationAlpha)),
            "1000-2000:Last\r\n\r\n|");
  // Events ending before the start position are dropped.
  EXPECT_EQ(cuesOf(kAssFile, StHelper::kSubStationAlpha, 7000).size(), 1u);
}

TEST(SubStationAlphaParsing, FormatLineSetsTheFieldCount) {
  // Old SubStation Alpha files name the first field Marked; a format with fewer fields moves
  // the text forward, and an event with fewer fields than the format is skipped.
  const char file[] =
      "[Events]\nFormat: Start, End, Style, Text\n"
      "Dialogue: 0:00:01.00,0:00:02.00,Default,one, with comma\n"
      "Dialogue: 0:00:03.00,0:00:04.00,short\n";
  // With Start as the first field no Layer is read; "one, with comma" is everything after the
  // third comma.
  EXPECT_EQ(describe(cuesOf(file, StHelper::kSubStationAlpha)), "1000-2000:one, with comma\r\n\r\n|");
}

TEST(SubStationAlphaParsing, OverrideBlocks) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // An unclosed brace drops the rest of the text, only the first line of a text is kept, and a
  // lowercase \n stays literal. A block runs from a brace to the first closing brace, so x{a{b}c}y
  // keeps c}y.
  const Case cases[] = {
      {"{\\i1}Hello\\NWorld", "Hello\r\nWorld\r\n\r\n"},
      {"a}b{c}d", "abd\r\n\r\n"},
      {"a{unclosed", "a\r\n\r\n"},
      {"x{a{b}c}y", "xc}y\r\n\r\n"},
      {"plain}", "plain}\r\n\r\n"},
      {"line\r\nnext", "line\r\n\r\n"},
      {"\\n stays", "\\n stays\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(StHelper::assCueText(c.text), c.expected) << c.text;
  // getPureAssText takes what follows "Dialogue:", a leading space allowed, and gives one cue with
  // its times.
  auto cue = StHelper::getPureAssText(" 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,{\\i1}Hi\r\n");
  ASSERT_TRUE(cue);
  EXPECT_EQ(describe({*cue}), "1500-4000:Hi\r\n\r\n|");
  // Eight fields, with no Effect or Text, give no cue.
  EXPECT_FALSE(StHelper::getPureAssText("0,0:00:01.50,0:00:04.00,Default,,0,0,0"));
}

TEST(SubtitleMatching, ByFileNameOnly) {
  const std::vector<std::string> files = {"/Media/movie/other.srt", "/Media/movie/movie-old.ssa",
                                          "/Media/movie/movie.srt"};
  // The first listed file whose name fits the video's name without its extension wins:
  // movie-old.ssa is listed before movie.srt.
  EXPECT_EQ(StHelper::getSubtitleName("movie.mkv", files), "/Media/movie/movie-old.ssa");
  EXPECT_EQ(StHelper::getSubtitleName("/Media/movie/other.avi", files), "/Media/movie/other.srt");
  // The folder "movie" must not make other.srt match the video "movie".
  EXPECT_EQ(StHelper::getSubtitleName("ovie.mp4", {"/Media/movie/x.srt"}), "");
  EXPECT_EQ(StHelper::getSubtitleName(".mkv", files), "");
  EXPECT_EQ(StHelper::getSubtitleName("", files), "");
  EXPECT_EQ(StHelper::getSubtitleName("movie.mkv", {}), "");

  // The type comes from the extension, in any letter case; a path without a dot-extension has
  // none.
  EXPECT_EQ(StHelper::typeOfPath("/a/b.SRT"), StHelper::kSubRip);
  EXPECT_EQ(StHelper::typeOfPath("/a/b.Ass"), StHelper::kSubStationAlpha);
  EXPECT_EQ(StHelper::typeOfPath("/a/b.ssa"), StHelper::kSubStationAlpha);
  EXPECT_FALSE(StHelper::typeOfPath("/a/b.mkv"));
  EXPECT_FALSE(StHelper::typeOfPath("/a/srt"));
}

class SubtitleFiles : public ::testing::Test {
 protected:
  void SetUp() override { velk::setLogEnabled(false); }
  void TearDown() override { velk::setLogEnabled(true); }
  // Writes bytes at a device path, mapped to its host path under the scoped root.
  bool write(const std::string& device_path, const std::string& bytes) {
    return velk::test::writeFile(root_.host(device_path), bytes);
  }
  velk::test::ScopedDeviceRoot root_;
};

TEST_F(SubtitleFiles, FoundBesideTheVideoAndRead) {
  ASSERT_TRUE(write("/Media/movie.srt", kThreeCues));
  ASSERT_TRUE(write("/Media/movie.ass", kAssFile));
  StHelper helper;
  // Both files match movie.mkv. The .ass is listed first and is the one read, as the text at 2000
  // ms shows.
  helper.initSubTitle("movie.mkv", 0, {"/Media/movie.ass", "/Media/movie.srt"});
  ASSERT_TRUE(helper.hasST());
  std::string out;
  helper.getMatchedSubTitle(2000, out);
  helper.getMatchedSubTitle(2000, out);
  EXPECT_EQ(out, "Hello\r\nWorld\r\n\r\n");
  StHelper direct;
  // initSubtitleDirectly reads the given path without name matching.
  direct.initSubtitleDirectly("/Media/movie.srt", 0);
  EXPECT_TRUE(direct.hasST());
  direct.getMatchedSubTitle(0, out);
  EXPECT_EQ(direct.subTitleArray().size(), 3u);
}

TEST_F(SubtitleFiles, OpenedReadOnly) {
  ASSERT_TRUE(write("/Media/shared.srt", kThreeCues));
  namespace fs = std::filesystem;
  const auto read_all = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // Directories keep full owner rights and give group and others read and search, so the dropped
  // user can reach the file.
  const auto dir = read_all | fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec;
  fs::permissions(root_.root(), dir);
  fs::permissions(root_.host("/Media"), dir);
  fs::permissions(root_.host("/Media/shared.srt"), read_all);
  auto loads = [] {
    StHelper helper;
    helper.initSubtitleDirectly("/Media/shared.srt", 0);
    return helper.hasST();
  };
  // Without root, the permissions alone show a read-only open. As root, EXPECT_EXIT runs the check
  // in a child process that drops to group and then user 65534 (group first, as a process that is
  // no longer root cannot change its group). It exits 2 if the drop fails and 1 if the file does
  // not load.
  if (geteuid() != 0) {
    EXPECT_TRUE(loads());
    return;
  }
  // Root may open anything for writing; a user who may only read the file shows the mode used.
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(loads() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(SubtitleFiles, RefusedOrMissingFilesGiveNoSubtitles) {
  // One byte over kMaxFileBytes; the next file holds a line one byte over kMaxLineBytes.
  ASSERT_TRUE(write("/Media/big.srt", std::string(StHelper::kMaxFileBytes + 1, 'x')));
  ASSERT_TRUE(write("/Media/longline.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\n" +
                                               std::string(StHelper::kMaxLineBytes + 1, 'x')));
  ASSERT_TRUE(write("/Media/video.mkv", kThreeCues));
  std::filesystem::create_directories(root_.host("/Media/folder.srt"));
  ASSERT_TRUE(write("/Media/good.srt", kThreeCues));
  // Refused: a too large file, an over-long line, a non-subtitle extension, a folder named .srt, a
  // file that does not exist, and an empty path.
  for (const char* path : {"/Media/big.srt", "/Media/longline.srt", "/Media/video.mkv",
                           "/Media/folder.srt", "/Media/vanished.srt", ""}) {
    // A loader that held a good file before forgets it.
    StHelper helper;
    helper.initSubtitleDirectly("/Media/good.srt", 0);
    // sizeof counts the array's closing NUL, hence the minus one.
    EXPECT_EQ(helper.fileLength(), sizeof kThreeCues - 1);
    // Loading a refused path clears what the good file gave: no subtitles, and lookups leave the
    // text alone.
    helper.initSubtitleDirectly(path, 0);
    EXPECT_FALSE(helper.hasST()) << path;
    std::string out = "kept";
    helper.getMatchedSubTitle(1500, out);
    EXPECT_EQ(out, "kept") << path;
  }
  // A line just at the limit is accepted.
  ASSERT_TRUE(write("/Media/edge.srt", "1\r\n00:00:01,000 --> 00:00:02,000\r\n" +
                                           std::string(StHelper::kMaxLineBytes, 'x')));
  StHelper edge;
  edge.initSubtitleDirectly("/Media/edge.srt", 0);
  EXPECT_TRUE(edge.hasST());
}

}  // namespace
