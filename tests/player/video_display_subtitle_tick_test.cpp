// The player screen's subtitle tick with an embedded track, read from the subtitle label as the
// playback runs: on the engine alone, and on the system player with the engine beside it for the
// subtitle stream (the cues then follow the system player's time). And the label of a long cue
// laid out again when the screen turns while paused.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/text_metrics.h"
#include "player/subtitle_display.h"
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

// A cue as the tick shows it (the label styled and placed over the picture), then the screen
// turned both ways while nothing plays, so that no tick runs: each time the label is laid out
// for its new width, every line of the cue on the screen. A cue too tall for the screen at its
// font is set in the largest smaller font that fits between the screen's top and the label's
// bottom. Exact metrics: a glyph is half the font size wide, a line the font size high.
TEST(VideoDisplaySubtitleLayout, EveryLineOfACueStaysOnTheScreenThroughTurnsWhilePaused) {
  namespace ui = platform::ui;
  auto words = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += i ? " abcd" : "abcd";
    return text;
  };
  struct Case {
    const char* what;
    int font_size;
    int words;
    bool shrinks;  // too tall at its font in every orientation
  };
  const Case cases[] = {{"a long cue at the default size", 18, 30, false},
                        {"a very long cue at the largest size", 40, 200, true}};
  for (const auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
    const bool phone = kind == platform::device::DeviceKind::Phone;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(phone ? "phone, " : "pad, ") + c.what);
      VideoDisplayScene s;
      s.h.setDeviceKind(kind);
      s.h.window().layoutIfNeeded();
      VideoDisplayViewController& screen = *s.screen;
      screen.subtitleStyle.fontSize = c.font_size;
      const ui::View* found = s.h.find("eview");
      ASSERT_NE(found, nullptr);
      const ui::View& eview = *found;
      showSubtitleText(*screen.stLabel, words(c.words), screen.subtitleStyle, eview.frame(), phone);
      for (const ui::InterfaceOrientation o : {ui::kOrientationPortrait, ui::kOrientationLandscapeLeft,
                                               ui::kOrientationPortrait, ui::kOrientationLandscapeRight}) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        if (o != s.h.window().interfaceOrientation()) {
          ASSERT_TRUE(s.h.rotate(o));
        }
        s.h.window().layoutIfNeeded();
        s.h.advance(VideoDisplayViewController::kSubtitlePeriod_ms);  // paused: the tick draws nothing
        const SubtitleLabel& label = *screen.stLabel;
        const ui::Rect video = eview.frame();
        const ui::Rect frame = label.frame();
        const float bottom = video.maxY() + (phone ? 20 : 0) - float(screen.subtitleStyle.fontOffset);
        const float font = label.font().size;
        auto heightAt = [&](float size) {
          return ui::sizeWithFont(label.text(), ui::Font::system(size), ui::Size{video.width(), 9999}).height;
        };
        EXPECT_EQ(frame.x(), video.x());
        EXPECT_EQ(frame.width(), video.width());
        EXPECT_EQ(frame.height(), heightAt(font));  // every wrapped line
        EXPECT_EQ(frame.maxY(), bottom);
        EXPECT_GE(frame.minY(), video.minY());  // the first words on the screen
        if (c.shrinks) {
          EXPECT_LT(font, float(c.font_size));
          EXPECT_GT(heightAt(font + 1), bottom - video.minY());  // the largest that fits
        } else {
          EXPECT_EQ(font, float(c.font_size));
        }
      }
    }
  }
}

// A cue at the largest size while the controls show: it ends above the bottom controls, starts
// below the top bar and keeps off the side panels, at its own size (it fits); hidden again, the
// controls give it back its place. On the phone and the pad, upright and turned, and on the pad
// with "Always landscape" held upright (the player turns itself). Exact metrics as above.
TEST(VideoDisplaySubtitleLayout, ALargestSizeCueStaysClearOfTheControlsWhileTheyShow) {
  namespace ui = platform::ui;
  using platform::device::DeviceKind;
  struct Case {
    const char* name;
    DeviceKind kind;
    ui::InterfaceOrientation o;
    bool alwaysLandscape;
  };
  const Case cases[] = {
      {"phone upright", DeviceKind::Phone, ui::kOrientationPortrait, false},
      {"phone on its side", DeviceKind::Phone, ui::kOrientationLandscapeLeft, false},
      {"pad upright", DeviceKind::Pad, ui::kOrientationPortrait, false},
      {"pad on its side", DeviceKind::Pad, ui::kOrientationLandscapeRight, false},
      {"pad upright, always landscape", DeviceKind::Pad, ui::kOrientationPortrait, true},
  };
  const std::string cue = "Two lines of a cue\nat the largest size";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoDisplayScene s;
    s.h.setDeviceKind(c.kind);
    const bool phone = c.kind == DeviceKind::Phone;
    if (c.o != ui::kOrientationPortrait) {
      ASSERT_TRUE(s.h.rotate(c.o));
    }
    // Presented, as its owners show it: a screen that turns itself keeps its turn.
    std::shared_ptr<VideoDisplayViewController> shown = s.screen;
    if (c.alwaysLandscape) {
      DataHelper::setUseScreenLock(true);
      shown = s.makeScreen();
      s.h.present(shown);
      shown->PlayVideoInit();
      ASSERT_GT(shown->view().bounds().width(), shown->view().bounds().height());
    }
    VideoDisplayViewController& screen = *shown;
    s.h.window().layoutIfNeeded();
    screen.subtitleStyle.fontSize = 40;
    const ui::View& eview = *screen.videoView();
    showSubtitleText(*screen.stLabel, cue, screen.subtitleStyle, eview.frame(), phone, screen.subtitleClearance());
    const ui::Rect alone = screen.stLabel->frame();

    ASSERT_FALSE(screen.showControl);
    screen.toggleControls();
    ASSERT_TRUE(screen.showControl);
    const ui::Rect frame = screen.stLabel->frame();
    EXPECT_EQ(screen.stLabel->font().size, 40);
    EXPECT_LE(frame.maxY(), screen.HUDView->frame().minY());
    EXPECT_GE(frame.minY(), screen.topView->frame().maxY());
    for (const ui::View* panel : {screen.leftPane.get(), screen.toolView.get()})
      EXPECT_FALSE(frame.intersects(panel->frame())) << panel->identifier() << " " << frame.maxY();
    // A tick while they show keeps it there.
    showSubtitleText(*screen.stLabel, cue, screen.subtitleStyle, eview.frame(), phone, screen.subtitleClearance());
    EXPECT_EQ(screen.stLabel->frame(), frame);

    screen.toggleControls();
    EXPECT_EQ(screen.stLabel->frame(), alone);
  }
}

}  // namespace
}  // namespace velk
