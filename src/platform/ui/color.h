// An RGBA colour with components 0..1 (not premultiplied).
#pragma once

namespace velk::platform::ui {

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
  bool isClear() const { return a <= 0.0f; }
};

}  // namespace velk::platform::ui
