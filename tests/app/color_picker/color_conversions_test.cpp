// The colour picker's conversions: hexadecimal colour texts both ways (damaged texts included),
// the RGB and HSV records, and the text checks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/color_picker/color_picker_controller.h"

namespace velk {
namespace {

using platform::ui::Color;
using P = ColorPickerController;

// Each channel is clamped to 0..1, scaled by 255 and truncated, then written as two capital hex
// digits in red, green, blue order: 0.5 gives 127.5, truncated to 127, which is "7F", and 85/255
// comes back as exactly 0x55.
TEST(ColorPickerConversions, HexadecimalTextFromColours) {
  // The last case expects this NaN channel to be written as 00.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Color color;
    const char* hex;
  } cases[] = {
      {{1, 1, 1, 1}, "FFFFFF"},
      {{0.5f, 0.5f, 0.5f, 1}, "7F7F7F"},  // 127.5 truncated
      {{85 / 255.0f, 85 / 255.0f, 85 / 255.0f, 1}, "555555"},
      {{1, 0, 0, 1}, "FF0000"},
      {{0, 0, 1, 0.3f}, "0000FF"},  // alpha is not kept
      {{0, 0, 0, 1}, "000000"},
      {{1.5f, -0.2f, nan, 1}, "FF0000"},  // out of range: clamped, NaN as 0
  };
  // Streaming the expected text names the case that fails.
  for (const auto& c : cases) EXPECT_EQ(P::hexValueFromColor(c.color), c.hex) << c.hex;
}

TEST(ColorPickerConversions, ColoursFromHexadecimalTextIncludingDamagedOnes) {
  struct Case {
    const char* text;
    int red, green, blue;  // expected bytes
  } cases[] = {
      {"FFFFFF", 255, 255, 255}, {"7F7F7F", 127, 127, 127}, {"555555", 85, 85, 85}, {"FF0000", 255, 0, 0},
      {"0000FF", 0, 0, 255},     {"000000", 0, 0, 0},
      // Damaged stored colours: each missing or unreadable pair counts as 0, nothing past the text
      // is read.
      {"", 0, 0, 0},             {"F", 0, 0, 0},          {"12", 0x12, 0, 0},     {"12345", 0x12, 0x34, 0},
      {"ZZ10GG", 0, 0x10, 0},    {"-1FFFF", 0, 255, 255}, {"FFFFFF00", 255, 255, 255},
      {"ff8000", 255, 0x80, 0},
  };
  for (const auto& c : cases) {
    // Each pair of digits becomes its byte divided by 255, and alpha is always 1.
    const Color color = P::colorFromHexValue(c.text);
    EXPECT_FLOAT_EQ(color.r, c.red / 255.0f) << c.text;
    EXPECT_FLOAT_EQ(color.g, c.green / 255.0f) << c.text;
    EXPECT_FLOAT_EQ(color.b, c.blue / 255.0f) << c.text;
    EXPECT_EQ(color.a, 1.0f) << c.text;
  }
  // A view of a longer buffer ends where the view ends.
  const char buffer[] = "AB12FFFF";
  // Only "AB1" is in view: red reads AB, while the lone "1" is an incomplete pair and counts as 0.
  const Color cut = P::colorFromHexValue(std::string_view(buffer, 3));
  EXPECT_FLOAT_EQ(cut.r, 0xAB / 255.0f);
  EXPECT_EQ(cut.g, 0.0f);
  // Round trip of every byte.
  for (int v = 0; v < 256; ++v) {
    // The buffer holds six digits plus the terminator that snprintf writes.
    char hex[7];
    // For v = 200 this gives "C83764" (200, 55, 100), and the round trip must return the same
    // bytes after dividing by 255 and truncating back.
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", v, 255 - v, v / 2);
    EXPECT_EQ(P::hexValueFromColor(P::colorFromHexValue(hex)), hex);
  }
}

TEST(ColorPickerConversions, HsvRecords) {
  struct Case {
    Color color;
    int hue, saturation, brightness;
  } cases[] = {
      {{1, 0, 0, 1}, 0, 100, 100},   {{0, 0, 1, 1}, 240, 100, 100}, {{0, 0, 0, 1}, 0, 0, 0},
      {{1, 1, 1, 1}, 0, 0, 100},     {{0, 1, 0, 1}, 120, 100, 100}, {{0.5f, 0.5f, 0.5f, 1}, 0, 0, 50},
      {{1, 0, 0.5f, 1}, 330, 100, 100},  // a negative hue wraps
      {{0.2f, 0.4f, 0.8f, 1}, 220, 75, 80},
  };
  for (const auto& c : cases) {
    const P::HsvColor hsv = P::hsvColorFromColor(c.color);
    EXPECT_EQ(hsv.hueValue, c.hue) << c.hue;
    EXPECT_EQ(hsv.saturationValue, c.saturation) << c.hue;
    EXPECT_EQ(hsv.brightnessValue, c.brightness) << c.hue;
    // The float fields match the integers as fractions of 360 and 100.
    EXPECT_FLOAT_EQ(hsv.hue, c.hue / 360.0f);
    EXPECT_FLOAT_EQ(hsv.saturation, c.saturation / 100.0f);
    EXPECT_FLOAT_EQ(hsv.brightness, c.brightness / 100.0f);
  }
  // The bytes are truncated (0.5 becomes 127), while the float fields keep the channel as given.
  const P::RgbColor rgb = P::rgbColorFromColor({0.5f, 1, 0, 1});
  EXPECT_EQ(rgb.red, 127);
  EXPECT_EQ(rgb.green, 255);
  EXPECT_EQ(rgb.blue, 0);
  EXPECT_FLOAT_EQ(rgb.redValue, 0.5f);
  // The hex text is built from the byte fields.
  EXPECT_EQ(P::hexValueFromRgbColor(rgb), "7FFF00");
}

TEST(ColorPickerConversions, TextChecks) {
  // Whitespace around the text is ignored, but it must then be exactly six capital hex digits, so
  // lower case, inner spaces, '#' and other lengths all fail.
  for (const char* valid : {"FFFFFF", "00AA11", " 00AA11\n", "\t123456\r\n"}) EXPECT_TRUE(P::isValidHexValue(valid)) << valid;
  for (const char* invalid : {"", "FFFFF", "FFFFFFF", "ffffff", "GGGGGG", "FF FF00", "#FFFFF"})
    EXPECT_FALSE(P::isValidHexValue(invalid)) << invalid;
  // True when every character is in the set, so an empty text passes.
  EXPECT_TRUE(P::stringIsValid("", P::kDecimalCharacters));
  EXPECT_TRUE(P::stringIsValid("0917", P::kDecimalCharacters));
  EXPECT_FALSE(P::stringIsValid("09A", P::kDecimalCharacters));
  // Lower-case letters are not in the hexadecimal set.
  EXPECT_FALSE(P::stringIsValid("abc", P::kHexadecimalCharacters));
}

}  // namespace
}  // namespace velk
