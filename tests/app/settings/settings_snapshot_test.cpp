// The settings screen inside the browser, and its two overlays, drawn headless to PNG
// (snapshots/settings.png, settings_sleep.png, settings_backgrounds.png).
#include <gtest/gtest.h>

#include "app/data_helper.h"
#include "app/settings/settings_scene.h"
#include "app/snapshot_support.h"

namespace velk {
namespace {

using namespace platform::ui;

bool white(Color c) { return c.r > 0.95f && c.g > 0.95f && c.b > 0.95f; }

TEST(SettingsSnapshot, TogglesSliderAndHeadersOverTheBackground) {
  platform::ui::testing::UiHarness h;
  test::drawLikeTheApp(h, true);
  test::SettingsScene s(h);
  DataHelper::setUseBgPlay(true);
  s.settings->reloadInterFace();
  auto png = test::snapshotWindow(h, "settings.png");
  ASSERT_NE(png, nullptr);
  // The toggles show their pictures where the rows put them: "son.png" and "soff.png" differ, so
  // the two rows' buttons differ in the drawing.
  auto centre = [&](View& v) { return test::pixelOf(*png, v, Point{v.bounds().midX(), v.bounds().midY()}); };
  h.cellAt(s.table(), IndexPath{0, 0});
  const Color on = centre(s.settings->switchDefaultPlayer());  // "useipod" on
  const Color off = centre(s.settings->switchConsecutive());   // "consecutive" off
  EXPECT_NE(on, off);
  EXPECT_EQ(centre(s.settings->switchBgPlay()), on);
  // The step value in light blue.
  View& label = s.settings->lbStepValue();
  EXPECT_GT(test::countPixels(*png, label.convertRectTo(label.bounds(), nullptr),
                              [](Color c) { return c.b > 0.8f && c.g > 0.6f && c.r < 0.3f; }),
            10)
      << "no step value drawn";
}

TEST(SettingsSnapshot, OverlaysOverTheSettings) {
  platform::ui::testing::UiHarness h;
  test::drawLikeTheApp(h, true);
  test::SettingsScene s(h);

  // The sleep timer screen: its first length row shows white text.
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{6, 0}));
  auto sleep_png = test::snapshotWindow(h, "settings_sleep.png");
  ASSERT_NE(sleep_png, nullptr);
  TableView& sleep_table = s.settings->sleepSetting()->sleepTable();
  const Rect first_length = sleep_table.convertRectTo(sleep_table.rectForRow(IndexPath{1, 0}), nullptr);
  EXPECT_GT(test::countPixels(*sleep_png, first_length, white), 20) << "no \"10 mins\" drawn";
  s.settings->setSleepFinished();

  // The background chooser: white-bordered thumbnails beside the numbers.
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{5, 0}));
  auto bg_png = test::snapshotWindow(h, "settings_backgrounds.png");
  ASSERT_NE(bg_png, nullptr);
  TableView& bg_table = s.settings->bgListSelector()->bgTable();
  const Rect row = bg_table.convertRectTo(bg_table.rectForRow(IndexPath{0, 0}), nullptr);
  const Rect border(row.minX() + 100, row.minY() + 10, 2, 80);  // the thumbnail's left edge
  EXPECT_GT(test::countPixels(*bg_png, border, white), 100) << "no thumbnail border drawn";
}

}  // namespace
}  // namespace velk
