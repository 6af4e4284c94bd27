// Text measuring. The app measures through Pango (the same layout the painter draws); tests
// install FakeTextMetrics, whose exact numbers make layouts predictable.
#pragma once

#include <string>

#include "platform/ui/font.h"
#include "platform/ui/geometry.h"

namespace velk::platform::ui {

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  // The size of the text laid out in lines at most max_width wide (0: unbounded), wrapped as
  // mode says, with at most max_lines lines (0: unlimited).
  virtual Size measure(const std::string& text, const Font& font, float max_width, int max_lines,
                       LineBreakMode mode) = 0;
  // The height of one line of the font.
  virtual float lineHeight(const Font& font) = 0;
};

// The metrics in use: the one installed, else the Pango metrics.
TextMetrics& textMetrics();
// Installs metrics (not owned); nullptr goes back to the Pango metrics.
void setTextMetrics(TextMetrics* metrics);

// The size of text constrained to a box: lines at most constrained.width wide and as many whole
// lines as fit in constrained.height.
Size sizeWithFont(const std::string& text, const Font& font, Size constrained,
                  LineBreakMode mode = LineBreakMode::WordWrap);

// Every glyph is half the font size wide and a line is exactly the font size high. Wrapping
// breaks after whole words (WordWrap) or characters (CharWrap); counts are in code points.
class FakeTextMetrics : public TextMetrics {
 public:
  Size measure(const std::string& text, const Font& font, float max_width, int max_lines,
               LineBreakMode mode) override;
  float lineHeight(const Font& font) override { return font.size; }
};

// Pango measurement, shared with the painter's text layout.
class PangoTextMetrics : public TextMetrics {
 public:
  Size measure(const std::string& text, const Font& font, float max_width, int max_lines,
               LineBreakMode mode) override;
  float lineHeight(const Font& font) override;
};

}  // namespace velk::platform::ui
