/*
 * Holds the process-wide choice of text metrics and the fake metrics tests use. textMetrics
 * answers the installed object, else a function-static Pango instance. sizeWithFont turns a box
 * height into a whole-line limit before measuring. FakeTextMetrics splits at newlines, wraps by
 * code-point counts, and sizes each glyph half the font size wide and each line exactly the font
 * size high.
 */
#include "platform/ui/text_metrics.h"

#include <cmath>
#include <vector>

namespace velk::platform::ui {

namespace {
TextMetrics* g_installed = nullptr;

// Splits UTF-8 text into code points (each kept as its bytes).
std::vector<std::string> codePoints(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 110xxxxx is 2 bytes, 1110xxxx is 3, 11110xxx is 4. Any other
    // byte, including a stray continuation byte, counts as 1.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off at the end takes only the bytes that remain.
    if (i + n > s.size()) n = s.size() - i;
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}
}  // namespace

TextMetrics& textMetrics() {
  static PangoTextMetrics pango;
  return g_installed ? *g_installed : pango;
}

// Stores the pointer without owning it; the caller keeps the object alive while it is installed.
void setTextMetrics(TextMetrics* metrics) { g_installed = metrics; }

Size sizeWithFont(const std::string& text, const Font& font, Size constrained, LineBreakMode mode) {
  TextMetrics& m = textMetrics();
  int max_lines = 0;
  if (constrained.height > 0) {
    float line = m.lineHeight(font);
    // A box 50 high with 17-point lines gives 2 lines. A box shorter than one line still allows 1.
    // A zero line height means no limit.
    max_lines = line > 0 ? std::max(1, static_cast<int>(constrained.height / line)) : 0;
  }
  return m.measure(text, font, constrained.width, max_lines, mode);
}

Size FakeTextMetrics::measure(const std::string& text, const Font& font, float max_width,
                              int max_lines, LineBreakMode mode) {
  const float glyph = font.size / 2;
  const bool wraps = mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharWrap;
  // Hard lines first, then each wrapped into visual lines of at most per_line glyphs.
  std::vector<size_t> line_lengths;
  std::string current;
  auto flush = [&](const std::string& hard) {
    auto cps = codePoints(hard);
    // Font 20 with max_width 100 gives glyph 10 and 10 code points per line. A per_line of 0 means
    // the hard line stays whole.
    size_t per_line = (wraps && max_width > 0) ? std::max<size_t>(1, static_cast<size_t>(max_width / glyph)) : 0;
    if (per_line == 0 || cps.size() <= per_line) {
      line_lengths.push_back(cps.size());
      return;
    }
    size_t start = 0;
    while (start < cps.size()) {
      size_t end = std::min(cps.size(), start + per_line);
      if (end < cps.size() && mode == LineBreakMode::WordWrap) {
        // Break after the last blank inside the line, if there is one.
        size_t b = end;
        while (b > start && cps[b - 1] != " ") --b;
        // With no blank in the chunk, the line breaks hard at per_line code points, mid-word.
        if (b > start) end = b;
      }
      size_t len = end - start;
      // Trailing blanks at a wrap take no width.
      while (len > 0 && cps[start + len - 1] == " " && end < cps.size()) --len;
      line_lengths.push_back(len);
      start = end;
    }
  };
  for (char c : text) {
    if (c == '\n') {
      flush(current);
      current.clear();
    } else if (c != '\r') {
      current += c;
    }
  }
  flush(current);
  if (max_lines > 0 && line_lengths.size() > static_cast<size_t>(max_lines)) line_lengths.resize(max_lines);
  size_t widest = 0;
  for (size_t n : line_lengths) widest = std::max(widest, n);
  float w = widest * glyph;
  if (max_width > 0) w = std::min(w, max_width);
  // Empty text answers 0 x 0, but "\n" alone makes two empty lines: width 0, height twice the font
  // size.
  if (text.empty()) return Size{0, 0};
  return Size{w, static_cast<float>(line_lengths.size()) * font.size};
}

}  // namespace velk::platform::ui
