// The colour picker drawn headless to PNG (snapshots/color_picker.png).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/color_picker/color_picker_scene.h"
#include "platform/ui/image_store.h"
#include "platform/ui/render.h"
#include "platform/ui/text_metrics.h"
#include "support/paths.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(ColorPickerSnapshot, FieldBarSampleAndMarks) {
  platform::ui::testing::UiHarness h;
  setTextMetrics(nullptr);  // Pango, as the app measures
  setImageProvider(nullptr);  // the app's pictures
  ASSERT_TRUE(h.strings().loadFile(test::resourcesDir() + "/strings/Localizable.strings"));
  test::PickerScene s(h, Color(0.2f, 0.6f, 0.9f, 1));
  h.app().setStatusBarHidden(true);
  h.window().layoutControllerViews();

  const std::string dir = test::binaryDir() + "/snapshots";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/color_picker.png";
  ASSERT_TRUE(snapshot(h.window(), path));
  auto png = Bitmap::readPNG(path);
  ASSERT_NE(png, nullptr);
  ColorPickerController& p = *s.picker;
  auto pixel = [&](View& v, Point pt) {
    const Point w = v.convertPointTo(pt, nullptr);
    return png->colorAt(int(w.x), int(w.y));
  };
  auto close = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 0.03f && std::abs(a.g - b.g) < 0.03f && std::abs(a.b - b.b) < 0.03f;
  };
  EXPECT_TRUE(close(pixel(*p.colorView(), Point{60, 50}), Color(0.2f, 0.6f, 0.9f, 1)));
  // The bar runs from the full-brightness colour on the left to black on the right.
  const Rect bar = p.brightnessView()->bounds();
  EXPECT_TRUE(close(pixel(*p.brightnessView(), Point{1, 3}), Color::fromHSB(p.hsvColor().hue, p.hsvColor().saturation, 1)));
  EXPECT_LT(pixel(*p.brightnessView(), Point{bar.width() - 1, 3}).b, 0.05f);
  // The field shows hue across, darkened by the brightness: its top-left corner is red-ish.
  const Color corner = pixel(*p.hueSaturationView(), Point{3, 3});
  EXPECT_GT(corner.r, 0.6f);
  EXPECT_LT(corner.b, 0.3f);
  // The fields show the numbers.
  EXPECT_EQ(p.hexField()->text(), "3399E5");
}

}  // namespace
}  // namespace velk
