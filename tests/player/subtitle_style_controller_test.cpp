// The subtitle style screen driven through the harness: the four sliders and what they store,
// the values it opens with, the preview, the colour blocks through the colour picker, and the
// back button.
#include "player/subtitle_style_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/color_text.h"
#include "app/data_helper.h"
#include "player/subtitle_style_scene.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::device::DeviceKind;
using testing::UiHarness;
using SSC = SubtitleStyleController;

// Drives the subtitle style screen through the UI harness and the StyleScene fixture, and checks
// the stored defaults, the controller's fields and the preview label after each action. The four
// sliders are tested from one table each: member-function pointers name the slider accessor and
// the matching integer getter, and these are called on the scene's controller with .*. The opening
// values are checked per device kind through a parameterised suite. The colour blocks are tested
// by presenting the colour picker, then saving or cancelling it. The last test covers the
// localised texts and the back button.
struct SliderCase {
  const char* name;
  Slider& (SSC::*slider)();
  int (SSC::*field)() const;
  const char* key;
  float value;
  // The integer the slider's value should become, read both from the controller and from the
  // defaults key.
  int stored;
};

TEST(SubtitleStyleController, EachSliderStoresItsValueAtOnceAndMovesThePreview) {
  UiHarness h;
  test::StyleScene s(h);
  // Each slider maps 0..1 linearly onto its range and truncates. Size is 10 + 30v, so 0.0333 gives
  // 10.999 and stores 10. Position is -40 + 340v, so 0.5 gives 130. Shadow and outline are 10v, so
  // 0.39 gives 3.9 and stores 3, and 0.75 gives 7.5 and stores 7.
  const SliderCase cases[] = {
      {"size at 0", &SSC::slSize, &SSC::fontSize, "fontsize", 0.0f, 10},
      {"size at 1", &SSC::slSize, &SSC::fontSize, "fontsize", 1.0f, 40},
      {"size at 0.5", &SSC::slSize, &SSC::fontSize, "fontsize", 0.5f, 25},
      {"size truncates", &SSC::slSize, &SSC::fontSize, "fontsize", 0.0333f, 10},
      {"position at 0", &SSC::slPosition, &SSC::fontOffset, "fontoffset", 0.0f, -40},
      {"position at 1", &SSC::slPosition, &SSC::fontOffset, "fontoffset", 1.0f, 300},
      {"position at 0.5", &SSC::slPosition, &SSC::fontOffset, "fontoffset", 0.5f, 130},
      {"shadow at 0", &SSC::slShadow, &SSC::shadowRadius, "shadowradius", 0.0f, 0},
      {"shadow at 1", &SSC::slShadow, &SSC::shadowRadius, "shadowradius", 1.0f, 10},
      {"shadow step", &SSC::slShadow, &SSC::shadowRadius, "shadowradius", 0.39f, 3},
      {"outline at 0", &SSC::slBorder, &SSC::borderSize, "bordersize", 0.0f, 0},
      {"outline at 1", &SSC::slBorder, &SSC::borderSize, "bordersize", 1.0f, 10},
      {"outline step", &SSC::slBorder, &SSC::borderSize, "bordersize", 0.75f, 7},
  };
  // The shared standard defaults are read right after each change, which shows the value is
  // written at once and not only when the screen closes.
  auto store = platform::defaults::UserDefaults::standard();
  for (const SliderCase& c : cases) {
    SCOPED_TRACE(c.name);
    Slider& slider = ((*s.sc).*c.slider)();
    slider.setValue(c.value);
    // The value is set directly and then the value-changed actions are sent, so the controller's
    // action runs without a touch.
    slider.sendActions(kControlEventValueChanged);
    EXPECT_EQ(((*s.sc).*c.field)(), c.stored);
    EXPECT_EQ(store->integerForKey(c.key), c.stored);
  }

  // Through a finger: every slider dragged to both ends stores its range's ends.
  const SliderCase ends[] = {{"size", &SSC::slSize, &SSC::fontSize, "fontsize", 0, 10},
                             {"position", &SSC::slPosition, &SSC::fontOffset, "fontoffset", 0, -40},
                             {"shadow", &SSC::slShadow, &SSC::shadowRadius, "shadowradius", 0, 0},
                             {"outline", &SSC::slBorder, &SSC::borderSize, "bordersize", 0, 0}};
  // The upper end of each range, in the order of ends; the stored field of ends holds the lower
  // end.
  const int top[] = {40, 300, 10, 10};
  for (size_t i = 0; i < std::size(ends); ++i) {
    SCOPED_TRACE(ends[i].name);
    Slider& slider = ((*s.sc).*ends[i].slider)();
    // This slide goes through the harness's touch handling rather than setValue. Each slider ends
    // the loop at 0, so the preview checks below begin at size 10 and offset -40.
    h.slide(slider, 1);
    EXPECT_EQ(store->integerForKey(ends[i].key), top[i]);
    h.slide(slider, 0);
    EXPECT_EQ(store->integerForKey(ends[i].key), ends[i].stored);
  }

  // The preview follows, never below the view's bottom edge and never over the controls: at
  // offset -40 its text ends at the bottom edge, its height the measured height of the three
  // lines. At 300 and 40 points it would reach over the sliders and colour blocks: it starts
  // below them instead, set smaller. At 130 it ends 130 above the bottom, set as large as fits
  // between the blocks and there.
  SubtitleLabel& preview = s.sc->lbContent();
  // The view's bottom edge and the lower edge of the outline colour block are the two limits the
  // preview must stay between.
  const float bottom = s.sc->view().bounds().height();
  const float below_controls = s.sc->btnBorderColor().frame().maxY();
  EXPECT_FLOAT_EQ(preview.frame().maxY(), bottom);
  // The preview text has two CRLF breaks, so three lines of 10 points make a height of 30.
  EXPECT_FLOAT_EQ(preview.frame().height(), 3 * 10.0f);  // three lines of the 10-point font
  // Position goes to 1 (300 above the bottom) before size goes to 1 (40 points).
  h.slide(s.sc->slPosition(), 1);
  h.slide(s.sc->slSize(), 1);
  EXPECT_GT(preview.frame().minY(), below_controls);
  EXPECT_LT(preview.font().size, 40);
  h.slide(s.sc->slPosition(), 0.5f);
  EXPECT_FLOAT_EQ(preview.frame().maxY(), bottom - 130);
  EXPECT_GT(preview.frame().minY(), below_controls);
  // At 18 points (9 a letter) each alphabet fits on one line; at 19 the three lines are too tall.
  EXPECT_FLOAT_EQ(preview.font().size, 18);
  // Both sliders at 1 give 10, which must reach the preview's layer shadow radius and its outline
  // width.
  h.slide(s.sc->slShadow(), 1);
  h.slide(s.sc->slBorder(), 1);
  EXPECT_FLOAT_EQ(preview.layer().shadowRadius, 10);
  EXPECT_EQ(preview.borderSize(), 10);

  // A value change from any other control only refreshes the preview.
  const auto before = test::StyleScene::storeContents();
  // A slider that is none of the four: the controller must neither store anything nor change
  // fontSize, which is still 40 from the earlier slide.
  Slider stranger;
  stranger.setValue(0.5f);
  s.sc->sliderValueChanged(stranger);
  EXPECT_EQ(test::StyleScene::storeContents(), before);
  EXPECT_EQ(s.sc->fontSize(), 40);
}

// The expected size slider position is (font_size - 10) / 30: 18 gives 0.2667, and 30 gives
// 0.6667.
struct DefaultsCase {
  DeviceKind kind;
  int font_size;
  float size_position;
};

class SubtitleStyleDefaults : public ::testing::TestWithParam<DefaultsCase> {};

TEST_P(SubtitleStyleDefaults, OpenWithTheStoredDefaults) {
  // The harness is built for the device kind, which decides the default font size.
  UiHarness h(GetParam().kind);
  test::StyleScene s(h);
  SSC& sc = *s.sc;
  EXPECT_EQ(sc.fontSize(), GetParam().font_size);
  // An offset of 20 puts the position slider at (20 + 40) / 340 = 0.1765. A shadow radius and
  // outline size of 2 each give 2 / 10 = 0.2.
  EXPECT_EQ(sc.fontOffset(), 20);
  EXPECT_EQ(sc.shadowRadius(), 2);
  EXPECT_EQ(sc.borderSize(), 2);
  EXPECT_NEAR(sc.slSize().value(), GetParam().size_position, 1e-4);
  EXPECT_NEAR(sc.slPosition().value(), 0.1765f, 1e-4);
  EXPECT_NEAR(sc.slShadow().value(), 0.2f, 1e-6);
  EXPECT_NEAR(sc.slBorder().value(), 0.2f, 1e-6);
  for (Slider* slider : {&sc.slSize(), &sc.slPosition(), &sc.slShadow(), &sc.slBorder()}) {
    EXPECT_EQ(slider->minimumValue(), 0);
    EXPECT_EQ(slider->maximumValue(), 1);
    EXPECT_TRUE(slider->isContinuous());
    ASSERT_NE(slider->thumbImage(), nullptr);
    EXPECT_EQ(slider->thumbImage()->name(), "knob.png");
  }
  // The background image view is looked up by its name and must show the scene's hub background
  // image.
  auto* bg = h.find<ImageView>("viewBg");
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->image(), s.hub.bg);
  // White text, black shadow, one-third grey outline, on the blocks and on the preview.
  const Color white = Color::whiteColor(), black = Color::black(), grey = Color::rgb255(0x55, 0x55, 0x55);
  EXPECT_EQ(sc.btnFontColor().backgroundColor(), white);
  EXPECT_EQ(sc.btnShadowColor().backgroundColor(), black);
  EXPECT_EQ(sc.btnBorderColor().backgroundColor(), grey);
  EXPECT_EQ(sc.btnFontColor().layer().cornerRadius, 12);
  EXPECT_TRUE(sc.btnFontColor().layer().masksToBounds);
  SubtitleLabel& preview = sc.lbContent();
  EXPECT_EQ(preview.text(), "abcdefghijklmnopqrstuvwxyz\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n0123456789");
  EXPECT_EQ(preview.textColor(), white);
  EXPECT_EQ(preview.borderColor(), grey);
  EXPECT_EQ(preview.borderSize(), 2);
  EXPECT_FLOAT_EQ(preview.font().size, static_cast<float>(GetParam().font_size));
  // The preview's bottom sits 20 above the view's bottom, which matches the default offset of 20.
  EXPECT_FLOAT_EQ(preview.frame().maxY(), sc.view().bounds().height() - 20);
  EXPECT_EQ(preview.layer().shadowColor, black);
  EXPECT_EQ(preview.layer().shadowOffset, (Size{2, 2}));
  EXPECT_FLOAT_EQ(preview.layer().shadowRadius, 2);
  EXPECT_FLOAT_EQ(preview.layer().shadowOpacity, 1);
  // Bounds are not masked, so the layer shadow can draw outside the label.
  EXPECT_FALSE(preview.layer().masksToBounds);
  EXPECT_TRUE(sc.shouldAutorotateToInterfaceOrientation(kOrientationLandscapeLeft));
}

INSTANTIATE_TEST_SUITE_P(Devices, SubtitleStyleDefaults,
                         ::testing::Values(DefaultsCase{DeviceKind::Phone, 18, 0.2667f},
                                           DefaultsCase{DeviceKind::Pad, 30, 0.6667f}));

// A row per colour block: the block accessor, the controller's colour getter, the DataHelper
// getter that reads the stored colour back, and the mode the tap should set.
struct ColorCase {
  const char* name;
  Button& (SSC::*block)();
  const Color& (SSC::*field)() const;
  // A plain function pointer, since the stored colours are read through DataHelper functions that
  // take no object.
  RgbaColor (*stored)();
  int mode;
};

TEST(SubtitleStyleController, AColourSavedInThePickerIsStoredShownOnItsBlockAndPreviewed) {
  UiHarness h;
  test::StyleScene s(h);
  const ColorCase cases[] = {
      {"text", &SSC::btnFontColor, &SSC::fontColor, &DataHelper::getFontColor, SSC::kModeFont},
      {"shadow", &SSC::btnShadowColor, &SSC::shadowColor, &DataHelper::getShadowColor, SSC::kModeShadow},
      {"outline", &SSC::btnBorderColor, &SSC::borderColor, &DataHelper::getBorderColor, SSC::kModeBorder},
  };
  // One colour per case, in the same order as cases.
  const Color picked[] = {Color::rgb255(0xFF, 0xFF, 0x00), Color::rgb255(0x00, 0x00, 0xFF),
                          Color::rgb255(0x00, 0xFF, 0x00)};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ColorCase& c = cases[i];
    SCOPED_TRACE(c.name);
    // Clearing the recorded transitions makes transitions().back() refer to this tap's
    // presentation.
    h.app().clearTransitions();
    // Tapping a block sets the controller's mode, which selects the colour that a later Save
    // writes.
    ASSERT_TRUE(h.tap(((*s.sc).*c.block)()));
    EXPECT_EQ(s.sc->mode(), c.mode);
    ColorPickerController* picker = s.shownPicker();
    ASSERT_NE(picker, nullptr) << h.describe();
    ASSERT_EQ(picker, s.sc->colorPickerController());
    EXPECT_EQ(picker->title(), "Color Picker");
    EXPECT_EQ(picker->navigationController()->navigationBar().barStyle(), kBarStyleBlack);
    ASSERT_FALSE(h.app().transitions().empty());
    EXPECT_EQ(h.app().transitions().back().kind, Transition::Kind::Present);
    EXPECT_TRUE(h.app().transitions().back().animated);

    // The colour is set on the picker directly; the right bar item then saves it and dismisses the
    // picker with an animation.
    picker->setSelectedColor(picked[i]);
    ASSERT_TRUE(h.tapBarItem(*picker->navigationItem().rightBarButtonItem()));  // Save
    EXPECT_EQ(s.shownPicker(), nullptr);
    EXPECT_EQ(h.app().transitions().back().kind, Transition::Kind::Dismiss);
    EXPECT_TRUE(h.app().transitions().back().animated);
    EXPECT_EQ(((*s.sc).*c.field)(), picked[i]);
    EXPECT_EQ(((*s.sc).*c.block)().backgroundColor(), picked[i]);
    // The stored value is an RgbaColor and the picked one a Color, so the two are compared through
    // their hex strings.
    EXPECT_EQ(hexValueFromColor(c.stored()), ColorPickerController::hexValueFromColor(picked[i]));
  }
  SubtitleLabel& preview = s.sc->lbContent();
  EXPECT_EQ(preview.textColor(), picked[0]);
  EXPECT_EQ(preview.layer().shadowColor, picked[1]);
  EXPECT_EQ(preview.borderColor(), picked[2]);
  auto store = platform::defaults::UserDefaults::standard();
  // Defaults hold each colour as six hex digits: yellow, blue, green.
  EXPECT_EQ(store->stringForKey("fontcolor"), "FFFF00");
  EXPECT_EQ(store->stringForKey("shadowcolor"), "0000FF");
  EXPECT_EQ(store->stringForKey("bordercolor"), "00FF00");

}

TEST(SubtitleStyleController, ThePickerOpensAtItsBlocksColourAndCancellingStoresNothing) {
  UiHarness h;
  test::StyleScene s(h);
  // A copy of the whole store, so the Cancel below can be shown to write no key at all.
  const auto before = test::StyleScene::storeContents();
  const Color font = s.sc->fontColor();
  const Color border = s.sc->borderColor();
  // These preconditions keep the later equalities from passing when the colours happen to match.
  ASSERT_NE(font, border);
  ASSERT_NE(font, Color::red());

  ASSERT_TRUE(h.tap(s.sc->btnFontColor()));
  ColorPickerController* picker = s.shownPicker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selectedColor(), font);
  EXPECT_EQ(picker->hexField()->text(), ColorPickerController::hexValueFromColor(font));
  View& field = *picker->hueSaturationView();
  // The centre of the hue/saturation field is converted to window coordinates (nullptr target),
  // which is what h.drag takes.
  const Point from = field.convertPointTo(Point{field.bounds().midX(), field.bounds().midY()}, nullptr);
  h.drag(from, Point{from.x + 40, from.y + 30});
  const Color dragged = picker->selectedColor();
  // The drag must change the picker's colour, or the Cancel check would prove nothing.
  ASSERT_NE(dragged, font);
  ASSERT_TRUE(h.tapBarItem(*picker->navigationItem().leftBarButtonItem()));  // Cancel
  EXPECT_EQ(s.shownPicker(), nullptr);
  EXPECT_EQ(h.app().transitions().back().kind, Transition::Kind::Dismiss);
  EXPECT_EQ(test::StyleScene::storeContents(), before);
  EXPECT_EQ(s.sc->fontColor(), font);
  EXPECT_EQ(s.sc->btnFontColor().backgroundColor(), font);
  EXPECT_EQ(s.sc->lbContent().textColor(), font);

  // Opened from another block, the picker shows that block's colour, not the one dragged before:
  // a Save without a change keeps the outline colour.
  ASSERT_TRUE(h.tap(s.sc->btnBorderColor()));
  // The same picker instance is reused, so it has to be reseeded with the tapped block's colour.
  ASSERT_EQ(s.shownPicker(), picker);
  EXPECT_EQ(picker->selectedColor(), border);
  EXPECT_EQ(picker->hexField()->text(), ColorPickerController::hexValueFromColor(border));
  ASSERT_TRUE(h.tapBarItem(*picker->navigationItem().rightBarButtonItem()));  // Save
  EXPECT_EQ(s.sc->borderColor(), border);
  EXPECT_EQ(hexValueFromColor(DataHelper::getBorderColor()), ColorPickerController::hexValueFromColor(border));
  // And the text block opens at the text colour again, after the outline's picker.
  ASSERT_TRUE(h.tap(s.sc->btnFontColor()));
  // The picker is reseeded with the text colour after the outline's picker, then cancelled to
  // close it.
  EXPECT_EQ(picker->selectedColor(), font);
  ASSERT_TRUE(h.tapBarItem(*picker->navigationItem().leftBarButtonItem()));
}

// The strings are set before the scene is built, so the controller takes them when its view loads.
TEST(SubtitleStyleController, TextsBarAndBackButton) {
  UiHarness h;
  h.strings().set("TxtSubtitleSet", "Subtitle style");
  h.strings().set("TxtSize", "Size");
  h.strings().set("TxtPosition", "Position");
  h.strings().set("TxtShadow", "Shadow");
  h.strings().set("TxtBorder", "Outline");
  h.strings().set("BtnBack", "Back");
  test::StyleScene s(h);
  for (const char* text : {"Subtitle style", "Size", "Position", "Shadow", "Outline", "Back"})
    EXPECT_NE(h.findText(text), nullptr) << text << "\n" << h.describe();
  ASSERT_NE(s.sc->btnReturn(), nullptr);
  // The scene's parent records left; tapping the back bar item raises it from 0 to 1.
  EXPECT_EQ(s.parent.left, 0);
  ASSERT_TRUE(h.tapBarItem(*s.sc->btnReturn()));
  EXPECT_EQ(s.parent.left, 1);
}

}  // namespace
}  // namespace velk
