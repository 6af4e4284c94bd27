// The subtitle style screen drawn headless to PNG (snapshots/subtitle_style.png), with the
// app's texts and pictures, for a person to look at.
#include <gtest/gtest.h>

#include "app/snapshot_support.h"
#include "player/subtitle_style_scene.h"

namespace velk {
namespace {

using namespace platform::ui;

TEST(SubtitleStyleSnapshot, SlidersColourBlocksAndTheOutlinedPreview) {
  testing::UiHarness h;
  test::drawLikeTheApp(h, true);
  test::StyleScene s(h);
  h.slide(s.sc->slBorder(), 0.3f);  // a wider outline than the default, to see it
  auto png = test::snapshotWindow(h, "subtitle_style.png");
  ASSERT_NE(png, nullptr);

  // Each block is filled with its colour (white text, black shadow, grey outline).
  auto centre = [&](View& v) { return test::pixelOf(*png, v, Point{v.bounds().midX(), v.bounds().midY()}); };
  auto near = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f && std::abs(a.b - b.b) < 0.02f;
  };
  EXPECT_TRUE(near(centre(s.sc->btnFontColor()), Color::whiteColor()));
  EXPECT_TRUE(near(centre(s.sc->btnShadowColor()), Color::black()));
  EXPECT_TRUE(near(centre(s.sc->btnBorderColor()), Color::rgb255(0x55, 0x55, 0x55)));

  // The preview shows white fill inside a grey outline.
  SubtitleLabel& preview = s.sc->lbContent();
  const Rect area = preview.convertRectTo(preview.bounds(), nullptr);
  const int fill = test::countPixels(*png, area, [&](Color c) { return near(c, Color::whiteColor()); });
  const int outline = test::countPixels(*png, area, [&](Color c) { return near(c, Color::rgb255(0x55, 0x55, 0x55)); });
  EXPECT_GT(fill, 200);
  EXPECT_GT(outline, 200);
}

}  // namespace
}  // namespace velk
