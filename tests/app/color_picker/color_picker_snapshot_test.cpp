// The colour picker drawn headless to PNG (snapshots/color_picker.png).
#include <gtest/gtest.h>

#include "app/color_picker/color_picker_scene.h"
#include "app/snapshot_support.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(ColorPickerSnapshot, FieldBarSampleAndMarks) {
  platform::ui::testing::UiHarness h;
  test::drawLikeTheApp(h, true);
  test::PickerScene s(h, Color(0.2f, 0.6f, 0.9f, 1));
  auto png = test::snapshotWindow(h, "color_picker.png");
  ASSERT_NE(png, nullptr);
  ColorPickerController& p = *s.picker;
  auto close = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 0.03f && std::abs(a.g - b.g) < 0.03f && std::abs(a.b - b.b) < 0.03f;
  };
  EXPECT_TRUE(close(test::pixelOf(*png, *p.colorView(), Point{60, 50}), Color(0.2f, 0.6f, 0.9f, 1)));
  // The bar runs from the full-brightness colour on the left to black on the right.
  const Rect bar = p.brightnessView()->bounds();
  EXPECT_TRUE(close(test::pixelOf(*png, *p.brightnessView(), Point{1, 3}),
                    Color::fromHSB(p.hsvColor().hue, p.hsvColor().saturation, 1)));
  EXPECT_LT(test::pixelOf(*png, *p.brightnessView(), Point{bar.width() - 1, 3}).b, 0.05f);
  // The field shows hue across, darkened by the brightness: its top-left corner is red-ish.
  const Color corner = test::pixelOf(*png, *p.hueSaturationView(), Point{3, 3});
  EXPECT_GT(corner.r, 0.6f);
  EXPECT_LT(corner.b, 0.3f);
  // The brightness mark stands on the bar where the brightness puts it (90 %: a tenth from the left).
  const Point mark = p.horizontalSelector()->center();
  EXPECT_NEAR(mark.x, bar.width() * 0.1f + p.brightnessView()->frame().minX(), 0.5);
  EXPECT_GT(test::pixelOf(*png, p.view(), Point{mark.x - 3, mark.y}).r, 0.9f) << "no mark drawn";
  EXPECT_EQ(p.hexField()->text(), "3399E5");
}

}  // namespace
}  // namespace velk
