// The player screen's subtitle panel: the delay buttons (a step of 0.5 s, repeating while held),
// the embedded-stream chooser with its "None" row, and a subtitle file picked in the browser.
#include <gtest/gtest.h>

#include "app/widgets/custom_header.h"
#include "library/start_view_controller.h"
#include "platform/ui/render.h"
#include "player/st_helper.h"
#include "video_display_engine_play.h"

namespace velk {
namespace {

using test::VideoDisplayScene;
using Ctl = VideoDisplayViewController;

TEST(VideoDisplaySubtitlePanel, PanelShowsTheRecordsDelay) {
  VideoDisplayScene s;
  auto item = test::playOnEngine(s, "movtext.mp4");
  ASSERT_NE(item, nullptr);
  item->setSubtitleDelay(-1.5f);
  Ctl& screen = *s.screen;
  screen.btnSubtitleClick();
  EXPECT_EQ(s.shared().iPlaying.load(), 2);  // the panel pauses
  EXPECT_FALSE(screen.subtitleView->isHidden());
  EXPECT_EQ(screen.subtitleView->layer().cornerRadius, 5.0f);
  EXPECT_EQ(screen.subtitleView->layer().borderWidth, 2.0f);
  EXPECT_EQ(screen.txtSubtitleDelay->text(), "-1.5");
  // The dark value stands on a light box of its own, not on the dark panel.
  EXPECT_LT(screen.txtSubtitleDelay->textColor().r, 0.2f);
  const auto field = platform::ui::renderView(*screen.txtSubtitleDelay);
  ASSERT_NE(field, nullptr);
  const platform::ui::Color beside_text = field->colorAt(3, field->height / 2);
  EXPECT_GT(beside_text.a, 0.9f);
  EXPECT_GT(beside_text.r, 0.9f);
  EXPECT_EQ(screen.lbSubtitleDelay->text(), "TxtSetSubtitle");
  SelectorViewController& chooser = *screen.selectorViewController_Subtitle;
  EXPECT_EQ(chooser.selectorTitle(), "TxtSelectSubtitle");
  EXPECT_FALSE(chooser.view().isHidden());
  EXPECT_EQ(chooser.view().frame(), platform::ui::Rect(platform::ui::Point{}, screen.subtitleTrackView->bounds().size));
  // The close button hides the panel; the playback stays paused.
  screen.btnCloseSubtitleClick();
  EXPECT_TRUE(screen.subtitleView->isHidden());
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
}

// The panel takes the device's size, centred, upright and turned: the phone's 320 x 240, the
// pad's 480 x 400, where the list takes the extra room and the delay row and the buttons keep
// to the bottom, the close button to the right, every control inside the panel and none over
// another.
TEST(VideoDisplaySubtitlePanel, ThePanelHasTheDevicesSize) {
  using namespace platform::ui;
  for (const auto kind : {platform::device::DeviceKind::Phone, platform::device::DeviceKind::Pad}) {
    const bool pad = kind == platform::device::DeviceKind::Pad;
    for (const InterfaceOrientation o : {kOrientationPortrait, kOrientationLandscapeLeft}) {
      SCOPED_TRACE(std::string(pad ? "pad " : "phone ") + std::to_string(o));
      VideoDisplayScene s;
      s.h.setDeviceKind(kind);
      if (o != kOrientationPortrait) {
        ASSERT_TRUE(s.h.rotate(o));
      }
      s.h.window().layoutIfNeeded();
      Ctl& screen = *s.screen;
      screen.PlayVideoInit();
      screen.btnSubtitleClick();
      const Rect panel = screen.subtitleView->frame();
      EXPECT_EQ(panel.size, pad ? (Size{480, 400}) : (Size{320, 240}));
      EXPECT_NEAR(panel.midX(), screen.view().bounds().midX(), 0.5f);
      EXPECT_NEAR(panel.midY(), screen.view().bounds().midY(), 0.5f);
      const Rect list = screen.subtitleTrackView->frame();
      EXPECT_EQ(list, pad ? Rect(10, 10, 460, 290) : Rect(10, 10, 300, 130));
      EXPECT_EQ(screen.btnCloseSubtitle->frame().maxX(), panel.width() - 10);
      const std::vector<View*> controls = {screen.subtitleTrackView.get(),         screen.lbSubtitleDelay.get(),
                                           screen.btnSubtitleDecreaseDelay.get(), screen.txtSubtitleDelay.get(),
                                           screen.btnSubtitleIncreaseDelay.get(), screen.btnLoadSubtitle.get(),
                                           screen.btnCloseSubtitle.get()};
      for (size_t i = 0; i < controls.size(); ++i) {
        const Rect f = controls[i]->frame();
        EXPECT_EQ(screen.subtitleView->bounds().intersection(f), f) << controls[i]->identifier();
        for (size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(f.intersects(controls[j]->frame())) << controls[i]->identifier() << " " << controls[j]->identifier();
      }
      EXPECT_EQ(screen.selectorViewController_Subtitle->view().frame(), Rect(Point{}, list.size));
    }
  }
}

TEST(VideoDisplaySubtitlePanel, ChooserIsHeadedForSubtitlesAlsoWithoutStreams) {
  // A medium without subtitle streams: the chooser offers "None" under the subtitle heading.
  for (const char* fixture : {"play_10s.mp4", "movtext.mp4"}) {
    SCOPED_TRACE(fixture);
    VideoDisplayScene s;
    ASSERT_NE(test::playOnEngine(s, fixture), nullptr);
    Ctl& screen = *s.screen;
    screen.btnSubtitleClick();
    s.h.window().layoutIfNeeded();
    SelectorViewController& chooser = *screen.selectorViewController_Subtitle;
    ASSERT_TRUE(platform::ui::testing::isVisible(chooser.view()));
    auto* header = dynamic_cast<CustomHeader*>(chooser.selectorTable().headerView(0));
    ASSERT_NE(header, nullptr) << s.h.describe();
    EXPECT_EQ(header->titleLabel()->text(), "TxtSelectSubtitle");
  }
}

TEST(VideoDisplaySubtitlePanel, DelaySteps) {
  VideoDisplayScene s;
  auto item = s.record("play_10s.mp4");
  s.screen->StartPlayvideoUsingTimer(item);
  Ctl& screen = *s.screen;
  screen.btnSubtitleClick();
  ASSERT_EQ(screen.txtSubtitleDelay->text(), "0.0");

  // A tap: one step at the release.
  screen.btnSubtitleIncreaseDown();
  screen.btnSubtitleIncreaseUp();
  EXPECT_FLOAT_EQ(item->subtitleDelay(), 0.5f);
  EXPECT_EQ(screen.txtSubtitleDelay->text(), "0.5");
  screen.btnSubtitleDecreaseDown();
  screen.btnSubtitleDecreaseUp();
  screen.btnSubtitleDecreaseDown();
  screen.btnSubtitleDecreaseUp();
  EXPECT_FLOAT_EQ(item->subtitleDelay(), -0.5f);
  EXPECT_EQ(screen.txtSubtitleDelay->text(), "-0.5");

  // Held for 1 s: ten steps of the 0.1 s timer and one at the release.
  screen.txtSubtitleDelay->setText("0.0");
  screen.btnSubtitleIncreaseDown();
  s.h.advance(1000);
  screen.btnSubtitleIncreaseUp();
  EXPECT_FLOAT_EQ(item->subtitleDelay(), 5.5f);
  EXPECT_EQ(screen.txtSubtitleDelay->text(), "5.5");
  // Released: the timer is gone.
  s.h.advance(1000);
  EXPECT_FLOAT_EQ(item->subtitleDelay(), 5.5f);

  // A value typed into the field counts from the next step; return only closes the keyboard.
  screen.txtSubtitleDelay->setText("2");
  EXPECT_TRUE(screen.textFieldShouldReturn(*screen.txtSubtitleDelay));
  EXPECT_FLOAT_EQ(item->subtitleDelay(), 5.5f);
  screen.btnSubtitleDecreaseDown();
  s.h.advance(300);
  screen.btnSubtitleDecreaseUp();
  EXPECT_FLOAT_EQ(item->subtitleDelay(), 0.0f);
  EXPECT_EQ(screen.txtSubtitleDelay->text(), "0.0");
}

TEST(VideoDisplaySubtitlePanel, NoneTurnsEmbeddedSubtitlesOff) {
  VideoDisplayScene s;
  auto item = test::playOnEngine(s, "movtext.mp4");
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->subtitleIndex(), 2);
  ASSERT_EQ(s.shared().need_sw_subtitle, 1);
  Ctl& screen = *s.screen;
  screen.btnSubtitleClick();
  SelectorViewController& chooser = *screen.selectorViewController_Subtitle;
  ASSERT_TRUE(s.h.tapRow(chooser.selectorTable(), {0, 0}));  // "None"
  EXPECT_TRUE(screen.subtitleView->isHidden());
  EXPECT_FALSE(screen.selectorView->isUserInteractionEnabled());
  // Restarted without the subtitle stream; the owner is not told.
  EXPECT_EQ(item->subtitleIndex(), -2);
  EXPECT_EQ(s.shared().need_sw_subtitle, 0);
  EXPECT_TRUE(s.untilEnginePlays());
  EXPECT_TRUE(s.owner.ends.empty());
}

TEST(VideoDisplaySubtitlePanel, PickedFileThenEmbeddedStream) {
  VideoDisplayScene s;
  const std::string picked = "/var/mobile/Media/picked.srt";  // a device path, as the browser lists it
  ASSERT_TRUE(test::writeFile(s.root.host(picked), "1\r\n00:00:00,100 --> 00:00:09,000\r\nPicked\r\n\r\n"));
  auto item = test::playOnEngine(s, "movtext.mp4");
  ASSERT_NE(item, nullptr);
  Ctl& screen = *s.screen;

  // The load button: the panel closes, the playback pauses, the browser opens to pick a file.
  screen.btnSubtitleClick();
  screen.lockScreen = 1;
  screen.btnLoadSubtitleClick();
  EXPECT_TRUE(screen.subtitleView->isHidden());
  EXPECT_EQ(s.shared().iPlaying.load(), 2);
  ASSERT_NE(screen.loadFileController, nullptr);
  StartViewController_IP& browser = *screen.loadFileController;
  EXPECT_EQ(s.h.top(), &browser);
  EXPECT_TRUE(browser.loadFileMode());
  EXPECT_EQ(browser.curViewIndex(), StartViewController_IP::kFileList);

  // A file tapped in the browser: the playback restarts (after the engine's stop and a short
  // wait) with that file instead of the embedded stream.
  auto file = std::make_shared<MediaItem>();
  file->setMediaPath(picked);
  browser.startPlayMedia(file);
  EXPECT_EQ(s.h.top(), &screen);
  EXPECT_EQ(screen.lockScreen, 0);
  s.h.advance(Ctl::kSubtitleLoadWait_ms);
  EXPECT_EQ(screen.subtitles.externalSubtitle(), picked);
  EXPECT_TRUE(screen.subtitles.hasExternalFile());
  EXPECT_EQ(s.shared().need_sw_subtitle, 0);
  EXPECT_TRUE(s.untilEnginePlays());
  EXPECT_TRUE(s.owner.ends.empty());

  // Choosing the embedded stream drops the picked file.
  screen.btnSubtitleClick();
  ASSERT_TRUE(s.h.tapRow(screen.selectorViewController_Subtitle->selectorTable(), {0, 1}));
  EXPECT_EQ(screen.subtitles.externalSubtitle(), std::nullopt);
  EXPECT_FALSE(screen.subtitles.hasExternalFile());
  EXPECT_EQ(item->subtitleIndex(), 2);
  EXPECT_EQ(s.shared().need_sw_subtitle, 1);
  EXPECT_TRUE(s.untilEnginePlays());

  // The same browser serves the next pick.
  screen.btnLoadSubtitleClick();
  EXPECT_EQ(screen.loadFileController.get(), &browser);
  EXPECT_EQ(s.h.top(), &browser);
}

}  // namespace
}  // namespace velk
