// The player screen's subtitle tick with an embedded track, read from the subtitle label as the
// playback runs: on the engine alone, and on the system player with the engine beside it for the
// subtitle stream (the cues then follow the system player's time).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/subtitle_label.h"
#include "video_display_scene.h"

namespace velk {
namespace {

using test::VideoDisplayScene;

// One reading of the label: the playback time (s) and the text shown.
struct Sample {
  double time_s;
  std::string text;
};

struct Cue {
  const char* text;
  double start_s, end_s;
};

// The cues of subs_movtext.mp4 (a 4 s clip; its mov_text track is stream 2).
const Cue kCues[] = {{"First line\nSecond line", 1.0, 2.0}, {"Third cue", 2.5, 3.2}};

// A cue is to show within this much of its times.
constexpr double kTolerance_s = 1.0;

TEST(VideoDisplaySubtitleTick, EmbeddedCuesShowOnTheTimeOfThePathThatPlays) {
  for (const bool useipod : {true, false}) {
    SCOPED_TRACE(useipod ? "system player" : "engine");
    VideoDisplayScene s;
    DataHelper::setUseIpod(useipod);
    auto item = s.record("subs_movtext.mp4");
    s.open(item);
    ASSERT_EQ(item->subtitleIndex(), 2);
    ASSERT_EQ(s.screen->sysplayUsed(), useipod);
    ASSERT_TRUE(s.screen->engineRuns());
    ASSERT_TRUE(useipod ? s.untilSystemPlays() : s.untilEnginePlays());

    // The label as the subtitle tick (100 ms on the screen's clock) leaves it, against the time
    // of the path that plays, until the clip's end.
    auto playbackTime_s = [&] {
      if (useipod) return s.screen->avplayer ? double(s.screen->avplayer->getCurrentPlaybackTimeInSeconds()) : -1.0;
      return double(s.shared().display_pts.load()) / 1000.0;
    };
    std::vector<Sample> samples;
    // At most 30 s of pumping for the 4 s clip, a wide margin for a loaded machine.
    for (int i = 0; i < 1500 && s.owner.ends.empty(); ++i) {
      s.pump(20);
      // The time before the tick: the label never shows a cue ahead of it.
      const double before_s = playbackTime_s();
      s.h.advance(VideoDisplayViewController::kSubtitlePeriod_ms);
      if (before_s < 0) break;
      samples.push_back({before_s, s.screen->stLabel->text()});
      if (before_s > 3.6) break;
    }
    ASSERT_FALSE(samples.empty());
    EXPECT_GT(samples.back().time_s, 3.2);

    for (const Cue& cue : kCues) {
      SCOPED_TRACE(cue.text);
      auto first = std::find_if(samples.begin(), samples.end(), [&](const Sample& x) { return x.text == cue.text; });
      ASSERT_NE(first, samples.end()) << "never shown";
      EXPECT_LE(first->time_s, cue.start_s + kTolerance_s);
      for (const Sample& x : samples) {
        if (x.text != cue.text) continue;
        EXPECT_GE(x.time_s, cue.start_s - kTolerance_s);
        EXPECT_LE(x.time_s, cue.end_s + kTolerance_s);
      }
    }
    // Between and after the cues nothing else shows.
    for (const Sample& x : samples) {
      const bool known = x.text.empty() || std::any_of(std::begin(kCues), std::end(kCues),
                                                       [&](const Cue& c) { return x.text == c.text; });
      EXPECT_TRUE(known) << x.text;
    }
  }
}

}  // namespace
}  // namespace velk
