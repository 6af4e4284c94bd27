// velk-probe's "mediaItem": the media record after the engine's probe, for the common formats.
#include <string>

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "support/paths.h"

namespace velk {
namespace {

// The fixture's "mediaItem" object as Python prints it (videoInfo's data rate replaced by N).
std::string mediaItemOf(const std::string& path) {
  // The tool's stderr is thrown away and its JSON goes to Python, which takes the "mediaItem"
  // object and prints its seven fields as a list. The number before " Kbps" at the end of
  // videoInfo becomes N, so the result does not depend on the data rate.
  const std::string cmd =
      std::string("'") + VELK_PROBE_PATH + "' '" + path +
      "' 2>/dev/null | python3 -c 'import json, re, sys; m = json.load(sys.stdin)[\"mediaItem\"]; "
      "m[\"videoInfo\"] = re.sub(r\"\\d+ Kbps$\", \"N Kbps\", m[\"videoInfo\"]); "
      "print([m[k] for k in (\"width\", \"height\", \"totalTime\", \"videoInfo\", \"audioInfo\", "
      "\"videoValid\", \"audioValid\")])'";
  std::string out = test::runCommand(cmd);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // Python's print ends with a newline, and it is stripped so the output compares equal to the
  // expected literal.
  return out;
}

// random.bin is a file no probe can read: zero size and time, empty texts and both validity flags
// 0.
TEST(ProbeToolTest, MediaItemAfterTheEngineProbe) {
  struct Case {
    const char* file;
    const char* media_item;
  } cases[] = {
      {"sample.mp4", "[320, 240, 3, 'h264 25 fps N Kbps', 'aac 44100 Hz 1 Ch', 1, 1]"},
      {"mpeg4_mp3.avi", "[320, 240, 2, 'mpeg4 25 fps N Kbps', 'mp3 44100 Hz 1 Ch', 1, 1]"},
      {"vp8_vorbis.webm", "[320, 240, 1, 'vp8 25 fps N Kbps', 'vorbis 44100 Hz 1 Ch', 1, 1]"},
      {"audio.m4a", "[0, 0, 2, '  N Kbps', 'aac 44100 Hz 1 Ch', 0, 1]"},
      {"random.bin", "[0, 0, 0, '', '', 0, 0]"},
  };
  for (const Case& c : cases) EXPECT_EQ(mediaItemOf(test::fixturePath(c.file)), c.media_item) << c.file;
}

TEST(ProbeToolTest, StereoAudio) {
  test::TempDir dir;
  const std::string path = dir / "stereo.mkv";
  // A 2-second 174x98 H.264 clip with two-channel 440 Hz AAC; -shortest ends the file with the
  // shorter input.
  test::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=174x98:rate=25:duration=2 "
                   "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 "
                   "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" + path + "'");
  // The two channels show in audioInfo as "2 Ch", and the odd width 174 is reported as it is.
  EXPECT_EQ(mediaItemOf(path), "[174, 98, 2, 'h264 25 fps N Kbps', 'aac 44100 Hz 2 Ch', 1, 1]");
}

}  // namespace
}  // namespace velk
