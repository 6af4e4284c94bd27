// The colour picker's conversions between colours, hexadecimal colour texts and RGB/HSV records.
#include <algorithm>
#include <cmath>

#include "app/color_picker/color_picker_controller.h"
#include "app/color_text.h"
#include "platform/core/strformat.h"

namespace velk {

using platform::ui::Color;

namespace {

// The six characters that std::isspace accepts in the C locale, tested directly so that the result
// does not depend on the current locale.
bool isSpaceOrLineBreak(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// NaN is replaced by 0 before clamping, because std::clamp would pass NaN through; 1.2 gives 1 and
// -0.3 gives 0.
float unit(float c) { return std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 1.0f); }

// The integer nearest to x, halves away from zero.
int nearest(double x) { return static_cast<int>(std::lround(x)); }

}  // namespace

// Goes through the byte fields, so each channel is truncated: red 0.5 gives 127, written as 7F.
std::string ColorPickerController::hexValueFromColor(const Color& color) {
  return hexValueFromRgbColor(rgbColorFromColor(color));
}

// The qualified name calls color_text's free function, which this static member of the same name
// hides; its double components are narrowed to float.
Color ColorPickerController::colorFromHexValue(std::string_view text) {
  const RgbaColor c = velk::colorFromHexValue(text);
  return Color(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue), 1.0f);
}

// Trims first, then checks case-sensitively: " 1A2B3C\n" passes, while "1a2b3c" fails because the
// set holds only upper-case letters.
bool ColorPickerController::isValidHexValue(std::string_view text) {
  while (!text.empty() && isSpaceOrLineBreak(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpaceOrLineBreak(text.back())) text.remove_suffix(1);
  return text.size() == 6 && stringIsValid(text, kHexadecimalCharacters);
}

ColorPickerController::RgbColor ColorPickerController::rgbColorFromColor(const Color& color) {
  RgbColor rgb;
  rgb.redValue = unit(color.r);
  rgb.greenValue = unit(color.g);
  rgb.blueValue = unit(color.b);
  // The bytes come from the raw component, which colorComponentByte clamps and truncates on its
  // own.
  rgb.red = colorComponentByte(color.r);
  rgb.green = colorComponentByte(color.g);
  rgb.blue = colorComponentByte(color.b);
  return rgb;
}

std::string ColorPickerController::hexValueFromRgbColor(const RgbColor& rgb) {
  auto byte = [](int v) { return std::clamp(v, 0, 255); };
  return strformat("%02X%02X%02X", byte(rgb.red), byte(rgb.green), byte(rgb.blue));
}

// Uses the hexcone formula on the fractions, rounded to whole degrees and percent; a grey (max
// equals min) keeps hue 0. Red 1, green 0.5, blue 0 give span 1, hue 30, saturation 100 and
// brightness 100.
ColorPickerController::HsvColor ColorPickerController::hsvColorFromRgbColor(const RgbColor& rgb) {
  const float r = rgb.redValue, g = rgb.greenValue, b = rgb.blueValue;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  HsvColor hsv;
  if (mx != mn) {
    const double span = mx - mn;
    if (r == mx) {
      hsv.hueValue = nearest((g - b) * 60 / span);
      // When red is largest and blue is above green the angle is negative: red 1, green 0, blue
      // 0.5 give -30, kept as 330.
      if (hsv.hueValue < 0) hsv.hueValue += 360;
    } else if (g == mx) {
      hsv.hueValue = nearest((b - r) * 60 / span + 120);
    } else {
      hsv.hueValue = nearest((r - g) * 60 / span + 240);
    }
  }
  // Black has max 0 and gets saturation 0 instead of a division by zero.
  hsv.saturationValue = mx == 0 ? 0 : nearest((1.0 - mn / static_cast<double>(mx)) * 100);
  hsv.brightnessValue = nearest(mx * 100.0);
  // The fractions come from the rounded integers, so hue moves in whole-degree steps: 30 gives
  // 0.0833.
  hsv.hue = hsv.hueValue / 360.0f;
  hsv.saturation = hsv.saturationValue / 100.0f;
  hsv.brightness = hsv.brightnessValue / 100.0f;
  return hsv;
}

ColorPickerController::HsvColor ColorPickerController::hsvColorFromColor(const Color& color) {
  return hsvColorFromRgbColor(rgbColorFromColor(color));
}

// Matches characters exactly as given, so case matters.
bool ColorPickerController::stringIsValid(std::string_view text, std::string_view set) {
  return text.find_first_not_of(set) == std::string_view::npos;
}

}  // namespace velk
