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

TEST(SubtitleStyleSnapshot, OnAPhoneOnItsSideThePreviewDrawsBesideTheControls) {
  // The largest size in a text colour of its own (magenta), the phone turned: no preview pixel
  // lands on the sliders or the colour blocks, and the preview shows in its own column. (The
  // snapshot is of the device's screen, upright: the turned screen lies on its side in it.)
  testing::UiHarness h;
  test::drawLikeTheApp(h, true);
  test::StyleScene s(h);
  h.slide(s.sc->slSize(), 1);
  const Color magenta = Color::rgb255(255, 0, 255);
  s.sc->btnFontColorClick();
  s.sc->colorPickerController()->setSelectedColor(magenta);
  s.sc->colorPickerSaved(*s.sc->colorPickerController());
  ASSERT_TRUE(h.rotate(kOrientationLandscapeRight));
  auto png = test::snapshotWindow(h, "subtitle_style_landscape.png");
  ASSERT_NE(png, nullptr);

  auto is_text = [](Color c) { return c.r > 0.9f && c.g < 0.1f && c.b > 0.9f; };
  auto windowRect = [](View& v) { return v.convertRectTo(v.bounds(), nullptr); };
  const Rect blocks = windowRect(s.sc->btnFontColor()).unionWith(windowRect(s.sc->btnBorderColor()));
  const Rect sliders = windowRect(s.sc->slSize()).unionWith(windowRect(s.sc->slBorder()));
  const Rect preview = windowRect(s.sc->lbContent());
  // The font colour's own block is magenta too: only the text counts, so the block is left out.
  const Rect font_block = windowRect(s.sc->btnFontColor());
  const int on_controls = test::countPixels(*png, sliders, is_text) +
                          test::countPixels(*png, blocks, is_text) -
                          test::countPixels(*png, font_block, is_text);
  EXPECT_EQ(on_controls, 0);
  EXPECT_GT(test::countPixels(*png, preview, is_text), 1000);
  EXPECT_GE(s.sc->lbContent().frame().minX(), s.sc->slSize().frame().maxX());
}

}  // namespace
}  // namespace velk
