/*
 * Tests the velk-probe tool by running it on fixture files and piping its JSON through Python,
 * which evaluates an expression over the parsed object and prints it with ascii(). Results are
 * therefore compared as Python literals, with non-ASCII characters escaped. The checks cover
 * medium properties, per-stream records, a file that fails to open, and the first picture's luma
 * MD5 against ffmpeg's.
 */
#include <string>

#include <gtest/gtest.h>

#include "media_helpers.h"
#include "support/paths.h"

namespace velk {
namespace {

// Runs velk-probe on a fixture and prints, through Python's JSON parser, the given expression
// of the parsed object `d`.
std::string probeField(const std::string& file, const std::string& expression) {
  // The expression goes to Python as argv[1] inside shell double quotes, so it may hold single
  // quotes but no double quotes. The tool's stderr is discarded.
  std::string cmd = std::string("'") + VELK_PROBE_PATH + "' '" + test::fixturePath(file) +
                    "' 2>/dev/null | python3 -c 'import json, sys; d = json.load(sys.stdin); "
                    "print(ascii(eval(sys.argv[1])))' \"" + expression + "\"";
  std::string out = test::runCommand(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(ProbeToolTest, PrintsTheOpenedMediumAsJson) {
  EXPECT_EQ(probeField("tracks.mkv", "[d['open'], d['properties']['total_stream'], "
                                     "d['properties']['iAudioStreamNum'], d['properties']['iVideoCodecName']]"),
            "[0, 4, 2, 'h264']");
  // The title holds a quote, a backslash, a control byte and a byte that is not UTF-8.
  EXPECT_EQ(probeField("tracks.mkv", "d['streams'][3]"),
            "{'type': 2, 'language': 'ger', 'title': 'Subs \"q\" \\\\ \\x01\\ufffd end', 'codec': 'subrip'}");
  EXPECT_EQ(probeField("tracks.mkv", "d['streams'][0]"),
            "{'type': 0, 'language': None, 'title': None, 'codec': 'h264'}");
  // A file that does not open gives -1, an empty stream list and no picture.
  EXPECT_EQ(probeField("random.bin", "[d['open'], d['streams'], d['picture']['got_yuvframe']]"),
            "[-1, [], 0]");
  EXPECT_EQ(probeField("audio.mp3", "[d['properties']['iHasVideo'], d['picture']['y_md5']]"), "[0, None]");
}

TEST(ProbeToolTest, LumaMd5MatchesFfmpeg) {
  std::string expected = test::runCommand(
      "ffmpeg -nostdin -v error -i '" + test::fixturePath("sample.mp4") +
      "' -map 0:v:0 -frames:v 1 -vf extractplanes=y -f md5 - 2>/dev/null");
  // The md5 muxer prints "MD5=" followed by 32 hex digits; rfind at position 0 checks that prefix.
  ASSERT_EQ(expected.rfind("MD5=", 0), 0u) << expected;
  // The digest is wrapped in single quotes because that is how ascii() prints a Python string.
  expected = "'" + expected.substr(4, 32) + "'";
  EXPECT_EQ(probeField("sample.mp4", "d['picture']['y_md5']"), expected);
  EXPECT_EQ(probeField("sample.mp4", "[d['picture'][k] for k in ('got_yuvframe', 'pix_fmt', 'width', 'height')]"),
            "[1, 0, 320, 240]");
}

}  // namespace
}  // namespace velk
