// The colour picker screen: layout, the fields kept in step, the keystroke filter, editing ends,
// touches on the field and the bar, Save and Cancel.
#include <gtest/gtest.h>

#include "app/color_picker/color_picker_scene.h"
#include "platform/ui/bar_button_item.h"

namespace velk {
namespace {

using namespace platform::ui;
using platform::ui::testing::UiHarness;
using test::PickerScene;

std::vector<std::string> fieldTexts(ColorPickerController& p) {
  return {p.hueField()->text(), p.saturationField()->text(), p.brightnessField()->text(), p.redField()->text(),
          p.greenField()->text(), p.blueField()->text(), p.hexField()->text()};
}

TEST(ColorPickerController, LayoutFollowsTheShowingControllersSize) {
  UiHarness h;
  h.images().setSize("HorizontalSelector.png", Size{11, 44});
  PickerScene s(h, Color(0.2f, 0.4f, 0.8f, 1));
  ColorPickerController& p = *s.picker;
  // Built for the navigation controller's 320 x 460, then fitted under its bar (320 x 416): the
  // field container grows with the view, the bar keeps its distance to the bottom.
  EXPECT_EQ(p.view().frame().size, (Size{320, 416}));
  EXPECT_EQ(p.view().backgroundColor(), Color::white(0.9f));
  EXPECT_EQ(p.hueField()->frame(), Rect(50, 10, 35, 31));
  EXPECT_EQ(p.blueField()->frame(), Rect(130, 46, 35, 31));
  EXPECT_EQ(p.hexField()->frame(), Rect(50, 82, 75, 31));
  EXPECT_EQ(p.colorView()->frame(), Rect(175, 10, 135, 103));
  EXPECT_EQ(p.colorView()->layer().cornerRadius, 5);
  EXPECT_EQ(p.fieldContainer()->frame(), Rect(10, 123, 300, 236));
  EXPECT_TRUE(p.fieldContainer()->clipsToBounds());
  EXPECT_EQ(p.hueSaturationView()->frame(), Rect(0, 0, 300, 236));
  EXPECT_EQ(p.brightnessView()->frame(), Rect(10, 369, 300, 37));
  EXPECT_EQ(p.horizontalSelector()->frame().size, (Size{11, 44}));
  for (TextField* f : {p.hueField(), p.hexField()}) {
    EXPECT_EQ(f->borderStyle(), TextBorderStyle::Line);
    EXPECT_EQ(f->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(f->returnKeyType(), ReturnKeyType::Done);
    EXPECT_FALSE(f->autocorrection());
  }
  EXPECT_EQ(p.hueField()->keyboardType(), KeyboardType::NumbersAndPunctuation);
  EXPECT_EQ(p.hexField()->keyboardType(), KeyboardType::ASCIICapable);
  EXPECT_EQ(p.hexField()->autocapitalization(), AutocapitalizationType::AllCharacters);
  EXPECT_EQ(s.nav->navigationBar().topItem()->title(), "Color Picker");
  EXPECT_EQ(p.supportedInterfaceOrientations(), unsigned(kOrientationMaskAll));
  // The controls show the colour: fields, sample, bar colours, field darkness, marks.
  EXPECT_EQ(fieldTexts(p), (std::vector<std::string>{"220", "75", "80", "51", "102", "204", "3366CC"}));
  EXPECT_EQ(p.colorView()->backgroundColor(), Color(0.2f, 0.4f, 0.8f, 1));
  ASSERT_EQ(p.brightnessView()->colors().size(), 2u);
  EXPECT_EQ(p.brightnessView()->colors()[1], Color::black());
  EXPECT_EQ(ColorPickerController::hsvColorFromColor(p.brightnessView()->colors()[0]).brightnessValue, 100);
  EXPECT_EQ(ColorPickerController::hsvColorFromColor(p.brightnessView()->colors()[0]).hueValue, 220);
  EXPECT_FLOAT_EQ(p.hueSaturationView()->alpha(), 0.8f);
  EXPECT_NEAR(p.crosshairSelector()->center().x, 220 / 360.0f * 300, 0.01);
  EXPECT_NEAR(p.crosshairSelector()->center().y, 0.25f * 236, 0.01);
  EXPECT_NEAR(p.horizontalSelector()->center().x, 10 + 300 * 0.2f, 0.01);
  EXPECT_NEAR(p.horizontalSelector()->center().y, 369 + 37 / 2.0f, 0.01);
}

TEST(ColorPickerController, KeystrokeFilter) {
  UiHarness h;
  PickerScene s(h, Color::red());
  ColorPickerController& p = *s.picker;
  struct Case {
    TextField* field;
    const char* before;
    size_t location, length;
    const char* typed;
    bool allowed;
  } cases[] = {
      {p.hexField(), "ABCDEF", 6, 0, "0", false},  // a seventh digit
      {p.hexField(), "ABC", 3, 0, "a", false},     // lower case
      {p.hexField(), "ABC", 3, 0, "G", false},
      {p.hexField(), "ABCDE", 5, 0, "F", true},
      {p.hexField(), "ABCDEF", 0, 1, "0", true},   // a replacement keeps six
      {p.hueField(), "36", 2, 0, "1", false},      // 361
      {p.hueField(), "36", 2, 0, "0", true},
      {p.saturationField(), "10", 2, 0, "1", false},
      {p.brightnessField(), "10", 2, 0, "0", true},
      {p.redField(), "25", 2, 0, "6", false},      // 256
      {p.greenField(), "25", 2, 0, "5", true},
      {p.blueField(), "255", 3, 0, "0", false},    // four digits
      {p.blueField(), "12", 2, 0, "-", false},
      {p.blueField(), "12", 2, 0, ".", false},
      {p.redField(), "255", 0, 3, "", true},       // deleting everything
      {p.redField(), "9", 0, 0, "00", true},       // 009 is 9
  };
  for (const auto& c : cases) {
    c.field->setText(c.before);
    EXPECT_EQ(p.textFieldShouldChangeCharacters(*c.field, c.location, c.length, c.typed), c.allowed)
        << c.field->identifier() << " " << c.before << " + " << c.typed;
  }
}

TEST(ColorPickerController, EndingAnEditAppliesOrRestores) {
  UiHarness h;
  PickerScene s(h, Color::red());
  ColorPickerController& p = *s.picker;
  const auto red = fieldTexts(p);

  // Five hexadecimal digits: the old value comes back and the colour stays.
  ASSERT_TRUE(h.tap(*p.hexField()));
  EXPECT_TRUE(p.hexField()->isFirstResponder());
  h.backspace();
  EXPECT_EQ(p.hexField()->text(), "FF000");
  ASSERT_TRUE(h.pressReturn());
  EXPECT_FALSE(p.hexField()->isEditing());
  EXPECT_EQ(fieldTexts(p), red);
  EXPECT_EQ(p.selectedColor(), Color::red());

  // Six digits (typed in lower case, the field makes capitals) become the colour.
  h.tap(*p.hexField());
  h.backspace(6);
  h.type("00ff80");
  EXPECT_EQ(p.hexField()->text(), "00FF80");
  h.pressReturn();
  EXPECT_EQ(ColorPickerController::hexValueFromColor(p.selectedColor()), "00FF80");
  EXPECT_EQ(p.greenField()->text(), "255");
  EXPECT_EQ(p.hueField()->text(), "150");

  // An emptied field gets its value back.
  h.tap(*p.redField());
  h.backspace(3);
  h.pressReturn();
  EXPECT_EQ(p.redField()->text(), "0");
  EXPECT_EQ(ColorPickerController::hexValueFromColor(p.selectedColor()), "00FF80");

  // A red, green or blue field: the colour of the three numbers.
  h.tap(*p.redField());
  h.backspace(1);
  h.type("128");
  h.pressReturn();
  EXPECT_EQ(ColorPickerController::hexValueFromColor(p.selectedColor()), "80FF80");
  EXPECT_EQ(p.saturationField()->text(), "50");

  // A hue, saturation or brightness field: the colour of the three numbers as HSB.
  h.tap(*p.hueField());
  h.backspace(3);
  h.type("240");
  h.pressReturn();
  EXPECT_EQ(ColorPickerController::hexValueFromColor(p.selectedColor()), "7F7FFF");  // 127.5 truncated
  EXPECT_EQ(p.hueField()->text(), "240");
  EXPECT_NEAR(p.crosshairSelector()->center().x, 240 / 360.0f * 300, 0.01);

  // A touch outside the field being edited only ends the editing.
  h.tap(*p.blueField());
  h.backspace(3);
  h.type("0");
  const Point in_field = PickerScene::at(*p.fieldContainer(), Point{10, 10});
  h.tapAt(in_field);
  EXPECT_FALSE(p.blueField()->isEditing());
  EXPECT_EQ(ColorPickerController::hexValueFromColor(p.selectedColor()), "7F7F00");
  h.tapAt(in_field);  // now it picks
  EXPECT_NE(ColorPickerController::hexValueFromColor(p.selectedColor()), "7F7F00");
}

TEST(ColorPickerController, CrosshairAndBrightnessTouches) {
  UiHarness h;
  PickerScene s(h, Color::red());
  ColorPickerController& p = *s.picker;
  // Hue left to right, saturation bottom to top; the brightness stays.
  h.tapAt(PickerScene::at(*p.hueSaturationView(), Point{150, 59}));
  EXPECT_EQ(p.hueField()->text(), "180");
  EXPECT_EQ(p.saturationField()->text(), "75");
  EXPECT_EQ(p.brightnessField()->text(), "100");
  EXPECT_NEAR(p.crosshairSelector()->center().x, 150, 0.01);
  EXPECT_NEAR(p.crosshairSelector()->center().y, 59, 0.01);
  // Brightness right (0) to left (1); hue and saturation stay.
  h.tapAt(PickerScene::at(*p.brightnessView(), Point{75, 18}));
  EXPECT_EQ(p.brightnessField()->text(), "75");
  EXPECT_EQ(p.hueField()->text(), "180");
  EXPECT_EQ(p.saturationField()->text(), "75");
  EXPECT_NEAR(p.horizontalSelector()->center().x, 10 + 300 * 0.25f, 0.01);
  EXPECT_FLOAT_EQ(p.hueSaturationView()->alpha(), 0.75f);
  EXPECT_EQ(ColorPickerController::hsvColorFromColor(p.brightnessView()->colors()[0]).brightnessValue, 100);
  // A drag keeps moving the mark it started on, clamped at the bar's ends even past them.
  h.drag(PickerScene::at(*p.brightnessView(), Point{150, 18}), PickerScene::at(*p.brightnessView(), Point{-80, 200}));
  EXPECT_EQ(p.brightnessField()->text(), "100");
  EXPECT_EQ(p.saturationField()->text(), "75");
  h.drag(PickerScene::at(*p.hueSaturationView(), Point{30, 100}), PickerScene::at(*p.hueSaturationView(), Point{30, -50}));
  EXPECT_EQ(p.saturationField()->text(), "100");
  EXPECT_EQ(p.hueField()->text(), "36");
  EXPECT_NEAR(p.crosshairSelector()->center().y, 0, 0.01);
  // A touch elsewhere (the sample) picks nothing.
  const std::string before = p.hexField()->text();
  h.tap(*p.colorView());
  EXPECT_EQ(p.hexField()->text(), before);
}

TEST(ColorPickerController, SaveAndCancelTellTheDelegateAndKeepTheEdits) {
  UiHarness h;
  PickerScene s(h, Color::red());
  ColorPickerController& p = *s.picker;
  h.tapAt(PickerScene::at(*p.brightnessView(), Point{150, 18}));  // half brightness
  ASSERT_TRUE(h.tapBarItem(*p.navigationItem().rightBarButtonItem()));
  ASSERT_TRUE(h.tapBarItem(*p.navigationItem().leftBarButtonItem()));
  EXPECT_EQ(s.log.calls, (std::vector<std::string>{"saved 7F0000", "cancelled 7F0000"}));
  // The picker does not dismiss itself, and cancelling does not undo.
  EXPECT_EQ(h.window().rootViewController(), s.nav.get());
  EXPECT_EQ(s.nav->topViewController(), s.picker.get());
  EXPECT_EQ(ColorPickerController::hexValueFromColor(p.selectedColor()), "7F0000");
  // Without a delegate the buttons do nothing.
  p.setDelegate(nullptr);
  EXPECT_TRUE(h.tapBarItem(*p.navigationItem().rightBarButtonItem()));
  EXPECT_EQ(s.log.calls.size(), 2u);
  // A colour set from outside refreshes every control.
  p.setSelectedColor(Color(0, 0, 1, 1));
  EXPECT_EQ(fieldTexts(p), (std::vector<std::string>{"240", "100", "100", "0", "0", "255", "0000FF"}));
}

TEST(GradientView, TakesListsOfTwoOrMoreAndSpacesThemEvenly) {
  GradientView g(Rect(0, 0, 100, 10));
  g.setColors({Color::red()});
  EXPECT_TRUE(g.colors().empty());
  const int before = g.displayRequests();
  g.setColors({Color(1, 0, 0, 0.5f), Color::blue(), Color::black()});
  ASSERT_EQ(g.gradient().size(), 3u);
  EXPECT_EQ(g.gradient()[0].color, Color::red());  // alpha 1 in the gradient
  EXPECT_EQ(g.gradient()[1].location, 0.5f);
  EXPECT_EQ(g.gradient()[2].location, 1.0f);
  EXPECT_EQ(g.displayRequests(), before + 1);
  g.setColors({Color(1, 0, 0, 0.5f), Color::blue(), Color::black()});  // the same list again
  EXPECT_EQ(g.displayRequests(), before + 1);
}

}  // namespace
}  // namespace velk
