// The settings screen drawn headless to PNG over the app background (snapshots/settings.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_helper.h"
#include "app/settings/settings_scene.h"
#include "platform/ui/render.h"
#include "platform/ui/text_metrics.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(SettingsSnapshot, TogglesSliderAndHeadersOverTheBackground) {
  platform::ui::testing::UiHarness h;
  setTextMetrics(nullptr);    // Pango, as the app measures
  setImageProvider(nullptr);  // the app's pictures
  ASSERT_TRUE(h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  test::SettingsScene s(h);
  s.browser->view().setBackgroundPattern(imageNamed("Background0.png"));
  s.browser->setTitle(localizedString("BtnSetting"));
  DataHelper::setUseBgPlay(true);
  s.settings->reloadInterFace();
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();

  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/settings.png";
  ASSERT_TRUE(snapshot(h.window(), path));
  auto png = Bitmap::readPNG(path);
  ASSERT_NE(png, nullptr);
  // The toggles show their pictures where the rows put them: "son.png" and "soff.png" differ, so
  // the two rows' buttons differ in the drawing.
  auto centre = [&](View& v) {
    const Point p = v.convertPointTo(Point{v.bounds().midX(), v.bounds().midY()}, nullptr);
    return png->colorAt(int(p.x), int(p.y));
  };
  h.cellAt(s.table(), IndexPath{0, 0});
  const Color on = centre(s.settings->switchDefaultPlayer());     // "useipod" on
  const Color off = centre(s.settings->switchConsecutive());      // "consecutive" off
  EXPECT_NE(on, off);
  EXPECT_EQ(centre(s.settings->switchBgPlay()), on);
  // The step value in light blue.
  View& label = s.settings->lbStepValue();
  const Rect r = label.convertRectTo(label.bounds(), nullptr);
  int blue = 0;
  for (int y = int(r.minY()); y < int(r.maxY()); ++y)
    for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
      const Color c = png->colorAt(x, y);
      if (c.b > 0.8f && c.g > 0.6f && c.r < 0.3f) ++blue;
    }
  EXPECT_GT(blue, 10) << "no step value drawn";
}

TEST(SettingsSnapshot, OverlaysOverTheSettings) {
  platform::ui::testing::UiHarness h;
  setTextMetrics(nullptr);
  setImageProvider(nullptr);
  ASSERT_TRUE(h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  test::SettingsScene s(h);
  h.app().setStatusBarHidden(true);
  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  auto whiteIn = [](const Bitmap& png, const Rect& r) {
    int n = 0;
    for (int y = int(r.minY()); y < int(r.maxY()); ++y)
      for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
        const Color c = png.colorAt(x, y);
        if (c.r > 0.95f && c.g > 0.95f && c.b > 0.95f) ++n;
      }
    return n;
  };
  // The sleep timer screen: its first length row shows white text where the settings' header of
  // the second section would be.
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{6, 0}));
  h.window().layoutControllerViews();
  ASSERT_TRUE(snapshot(h.window(), dir + "/settings_sleep.png"));
  auto sleep_png = Bitmap::readPNG(dir + "/settings_sleep.png");
  ASSERT_NE(sleep_png, nullptr);
  TableView& sleep_table = s.settings->sleepSetting()->sleepTable();
  const Rect first_length = sleep_table.convertRectTo(sleep_table.rectForRow(IndexPath{1, 0}), nullptr);
  EXPECT_GT(whiteIn(*sleep_png, first_length), 20) << "no \"10 mins\" drawn";
  s.settings->setSleepFinished();

  // The background chooser: white-bordered thumbnails beside the numbers.
  ASSERT_TRUE(h.tapRow(s.table(), IndexPath{5, 0}));
  h.window().layoutControllerViews();
  ASSERT_TRUE(snapshot(h.window(), dir + "/settings_backgrounds.png"));
  auto bg_png = Bitmap::readPNG(dir + "/settings_backgrounds.png");
  ASSERT_NE(bg_png, nullptr);
  TableView& bg_table = s.settings->bgListSelector()->bgTable();
  const Rect row = bg_table.convertRectTo(bg_table.rectForRow(IndexPath{0, 0}), nullptr);
  const Rect border(row.minX() + 100, row.minY() + 10, 2, 80);  // the thumbnail's left edge
  EXPECT_GT(whiteIn(*bg_png, border), 100) << "no thumbnail border drawn";
}

}  // namespace
}  // namespace velk
