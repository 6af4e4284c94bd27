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

TEST(SubtitleStyleSnapshot, TheLargestPreviewNeverCoversAControlEitherWay) {
  // The largest size in a text colour of its own (magenta), lowest and highest on the screen, on
  // the phone and the pad upright and turned: no preview pixel lands on a slider, a caption, a
  // colour block or the bar, the preview shows whole inside the screen, and on a phone on its side
  // it draws in its own column beside the controls. (The snapshot is of the device's screen,
  // upright: a turned screen lies on its side in it.)
  struct Case {
    const char* name;
    platform::device::DeviceKind kind;
    InterfaceOrientation o;
    float position;  // the position slider: 0 lowest, 1 highest
  };
  using platform::device::DeviceKind;
  const Case cases[] = {
      {"phone upright, low", DeviceKind::Phone, kOrientationPortrait, 0},
      {"phone upright, high", DeviceKind::Phone, kOrientationPortrait, 1},
      {"phone on its side, low", DeviceKind::Phone, kOrientationLandscapeRight, 0},
      {"phone on its side, high", DeviceKind::Phone, kOrientationLandscapeRight, 1},
      {"pad upright, high", DeviceKind::Pad, kOrientationPortrait, 1},
      {"pad on its side, high", DeviceKind::Pad, kOrientationLandscapeLeft, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::UiHarness h(c.kind);
    test::drawLikeTheApp(h, true);
    test::StyleScene s(h);
    h.slide(s.sc->slSize(), 1);
    h.slide(s.sc->slPosition(), c.position);
    const Color magenta = Color::rgb255(255, 0, 255);
    s.sc->btnFontColorClick();
    s.sc->colorPickerController()->setSelectedColor(magenta);
    s.sc->colorPickerSaved(*s.sc->colorPickerController());
    if (c.o != kOrientationPortrait) {
      ASSERT_TRUE(h.rotate(c.o));
    }
    const std::string name = std::string("subtitle_style_") + (c.kind == DeviceKind::Pad ? "pad_" : "phone_") +
                             (isLandscape(c.o) ? "landscape_" : "portrait_") + (c.position > 0 ? "high" : "low") + ".png";
    auto png = test::snapshotWindow(h, name);
    ASSERT_NE(png, nullptr);

    auto is_text = [](Color px) { return px.r > 0.9f && px.g < 0.1f && px.b > 0.9f; };
    auto windowRect = [](View& v) { return v.convertRectTo(v.bounds(), nullptr); };
    SubtitleStyleController& sc = *s.sc;
    // The font colour's own block is magenta too: only the text counts, so the block is left out.
    int on_controls = 0;
    for (View* control : std::initializer_list<View*>{&sc.slSize(), &sc.slPosition(), &sc.slShadow(), &sc.slBorder(),
                                                      &sc.btnShadowColor(), &sc.btnBorderColor()})
      on_controls += test::countPixels(*png, windowRect(*control), is_text);
    for (const char* id : {"lbSize", "lbPosition", "lbShadow", "lbBorder", "customNavBar"})
      on_controls += test::countPixels(*png, windowRect(*h.find<View>(id)), is_text);
    EXPECT_EQ(on_controls, 0);
    const Rect preview = windowRect(sc.lbContent());
    EXPECT_GT(test::countPixels(*png, preview, is_text), 100);  // shown, at 10 points at least
    const Rect frame = sc.lbContent().frame();
    EXPECT_GE(frame.minY(), h.find<View>("customNavBar")->frame().maxY());
    EXPECT_LE(frame.maxY(), sc.view().bounds().height());
    for (View* control : std::initializer_list<View*>{&sc.slBorder(), &sc.btnFontColor(), h.find<View>("lbBorder")})
      EXPECT_FALSE(frame.intersects(control->frame())) << control->identifier();
    if (c.kind == DeviceKind::Phone && isLandscape(c.o)) {
      EXPECT_GE(frame.minX(), sc.slSize().frame().maxX());
    }
  }
}

}  // namespace
}  // namespace velk
