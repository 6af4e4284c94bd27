// Colours as the settings store keeps them: six upper-case hexadecimal digits "RRGGBB".
#pragma once

#include <string>
#include <string_view>

namespace velk {

// Components from 0 to 1.
struct RgbaColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const RgbaColor&) const = default;
};

// A colour component (0 to 1, clamped; NaN counts as 0) as a byte: trunc(component x 255).
int colorComponentByte(double component);

// Each of red, green and blue, clamped to 0..1, times 255, truncated: "%02X%02X%02X" (0.5 gives
// 7F). Alpha is not kept.
std::string hexValueFromColor(const RgbaColor& color);

// The two-character pieces at offsets 0, 2 and 4, each read as a hexadecimal number over 255;
// alpha 1. A piece that is missing, short or not two hexadecimal digits reads as 0.
RgbaColor colorFromHexValue(std::string_view text);

}  // namespace velk
