// The track chooser drawn headless to PNG (kept in the build tree: snapshots/track_chooser.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/widgets/chooser_scene.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(TrackChooserSnapshot, DrawsHeaderTitleAndRowsOverThePanel) {
  platform::ui::testing::UiHarness h;
  setTextMetrics(nullptr);  // Pango, as the app measures
  ASSERT_TRUE(h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  test::ChooserScene s;
  h.show(s.player);
  h.app().setStatusBarHidden(true);  // no clock in the picture
  h.window().layoutControllerViews();

  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/track_chooser.png";
  ASSERT_TRUE(snapshot(h.window(), path));
  auto png = Bitmap::readPNG(path);
  ASSERT_NE(png, nullptr);
  ASSERT_EQ(png->width, 320);
  ASSERT_EQ(png->height, 480);

  // The chooser's top-left corner on the window: panel (20, 80) + chooser (10, 10).
  const int x0 = 30, y0 = 90;
  const Color panel = test::ChooserScene::kPanel;
  auto close = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
  };
  // The header's box is transparent: the panel shows through, with a white title in it.
  EXPECT_TRUE(close(png->colorAt(x0 + 2, y0 + 20), panel));
  int white = 0;
  for (int y = y0 + 5; y < y0 + 45; ++y)
    for (int x = x0; x < x0 + 260; ++x)
      if (png->colorAt(x, y).r > 0.9f && png->colorAt(x, y).b > 0.9f) ++white;
  EXPECT_GT(white, 50) << "no title drawn";
  // Rows: white at half strength over the panel, with white text.
  const Color row{0.5f * 0.5f + 0.5f * panel.r, 0.5f * 0.5f + 0.5f * panel.g, 0.5f * 0.5f + 0.5f * panel.b, 1};
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(close(png->colorAt(x0 + 258, y0 + 40 + 30 * r + 15), row)) << r;
  int text = 0;
  for (int y = y0 + 40; y < y0 + 70; ++y)
    for (int x = x0; x < x0 + 200; ++x)
      if (png->colorAt(x, y).r > 0.85f) ++text;
  EXPECT_GT(text, 20) << "no \"None\" drawn";
  // Below the last row the panel shows again.
  EXPECT_TRUE(close(png->colorAt(x0 + 100, y0 + 40 + 90 + 20), panel));
}

}  // namespace
}  // namespace velk
