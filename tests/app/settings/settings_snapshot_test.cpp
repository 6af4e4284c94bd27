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

}  // namespace
}  // namespace velk
