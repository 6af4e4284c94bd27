// A font by name and size. The empty name is the system font; text is drawn through Pango, whose
// font fallback finds glyphs that the chosen family lacks.
#pragma once

#include <string>

namespace velk::platform::ui {

struct Font {
  std::string name;  // "" for the system font, else a face name such as "Helvetica-Bold"
  float size = 17;
  bool bold = false;

  friend bool operator==(const Font&, const Font&) = default;

  static Font system(float size) { return Font{"", size, false}; }
  static Font boldSystem(float size) { return Font{"", size, true}; }
  // A named face; a "-Bold" suffix makes it bold.
  static Font named(const std::string& name, float size) {
    return Font{name, size, name.find("Bold") != std::string::npos};
  }
  static constexpr float systemFontSize() { return 14; }
  static constexpr float labelFontSize() { return 17; }
};

enum class TextAlignment { Left, Center, Right };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

}  // namespace velk::platform::ui
