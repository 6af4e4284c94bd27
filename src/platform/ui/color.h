// An RGBA colour with components 0..1 (not premultiplied).
#pragma once

#include <algorithm>
#include <cmath>

namespace velk::platform::ui {

// Every factory below builds colours through this constructor; the components are stored as given,
// with no clamping to 0..1.
struct Color {
  float r = 0, g = 0, b = 0, a = 0;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}
  friend bool operator==(const Color&, const Color&) = default;

  // A grey of the given white level.
  static constexpr Color white(float w, float alpha = 1.0f) { return {w, w, w, alpha}; }
  // Grey with 0..255 channels, as the screens give them (50/255 and so on).
  static constexpr Color grey255(float level, float alpha = 1.0f) {
    // Each channel is divided by 255, so grey255(51) gives 0.2 in red, green and blue.
    return {level / 255.0f, level / 255.0f, level / 255.0f, alpha};
  }
  static constexpr Color rgb255(float red, float green, float blue, float alpha = 1.0f) {
    return {red / 255.0f, green / 255.0f, blue / 255.0f, alpha};
  }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color whiteColor() { return {1, 1, 1, 1}; }
  static constexpr Color darkGray() { return white(1.0f / 3.0f); }
  static constexpr Color lightGray() { return white(2.0f / 3.0f); }
  static constexpr Color gray() { return white(0.5f); }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }

  constexpr Color withAlpha(float alpha) const { return {r, g, b, alpha}; }

  // Hue, saturation and brightness (HSV), each 0..1; hue 1 is red again (taken as 0).
  static Color fromHSB(float hue, float saturation, float brightness, float alpha = 1.0f) {
    // Subtracting the floor wraps any hue into [0, 1): 1.25 becomes 0.25, -0.25 becomes 0.75, and
    // 1 becomes 0.
    const float h = hue - std::floor(hue);
    const float s = std::clamp(saturation, 0.0f, 1.0f), v = std::clamp(brightness, 0.0f, 1.0f);
    const float sector = h * 6.0f;
    // The modulo keeps the sector in 0..5 even when h * 6 rounds up to 6 for h just below 1.
    const int i = static_cast<int>(sector) % 6;
    const float f = sector - std::floor(sector);
    // p is the smallest component, q falls and t rises across the sector. For example, hue 0.25
    // with s = v = 1 gives sector 1.5, i = 1 and f = 0.5, so p = 0 and q = t = 0.5, returning
    // {0.5, 1, 0}.
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
      case 0: return {v, t, p, alpha};
      case 1: return {q, v, p, alpha};
      case 2: return {p, v, t, alpha};
      case 3: return {p, q, v, alpha};
      case 4: return {t, p, v, alpha};
      default: return {v, p, q, alpha};
    }
  }
  struct HSB {
    float hue = 0, saturation = 0, brightness = 0, alpha = 0;
  };
  // A grey has hue 0 and saturation 0.
  HSB toHSB() const {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    // Saturation is d / mx; black (mx = 0) gets saturation 0 instead of a division by zero.
    HSB out{0, mx > 0 ? d / mx : 0, mx, a};
    if (d > 0) {
      float h;
      // Adding 6 keeps the hue non-negative. Magenta (1, 0, 1) matches r first, giving h = (0 - 1)
      // / 1 + 6 = 5, so hue 5/6.
      if (mx == r) h = (g - b) / d + (g < b ? 6.0f : 0.0f);
      else if (mx == g) h = (b - r) / d + 2.0f;
      else h = (r - g) / d + 4.0f;
      out.hue = h / 6.0f;
    }
    return out;
  }
  // Only alpha is checked, so any colour with alpha 0 or below counts as clear whatever its r, g
  // and b.
  bool isClear() const { return a <= 0.0f; }
};

}  // namespace velk::platform::ui
