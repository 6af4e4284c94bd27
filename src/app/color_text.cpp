/*
 * Converts between colour components and the six-digit text that the settings store keeps. Each
 * component is truncated to a byte on the way out, and each digit pair is read on its own on the
 * way in.
 */
#include "app/color_text.h"

#include <cmath>

#include "platform/core/strformat.h"

namespace velk {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

double piece(std::string_view text, size_t offset) {
  // The length check comes first: in "FF80" the pair at offset 4 is missing and reads as 0.
  if (text.size() < offset + 2) return 0;
  int hi = hexDigit(text[offset]), lo = hexDigit(text[offset + 1]);
  if (hi < 0 || lo < 0) return 0;
  // The pair "80" gives 128 / 255, about 0.502; "FF" gives 1.
  return (hi * 16 + lo) / 255.0;
}

}  // namespace

int colorComponentByte(double c) {
  if (!(c > 0)) return 0;  // also NaN
  if (c >= 1) return 255;
  return static_cast<int>(c * 255);
}

std::string hexValueFromColor(const RgbaColor& color) {
  return strformat("%02X%02X%02X", colorComponentByte(color.red), colorComponentByte(color.green),
                   colorComponentByte(color.blue));
}

RgbaColor colorFromHexValue(std::string_view text) {
  return RgbaColor{piece(text, 0), piece(text, 2), piece(text, 4), 1.0};
}

}  // namespace velk
