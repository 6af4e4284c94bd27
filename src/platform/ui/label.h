// A label: one or more lines of text in a font and colour, vertically centred in its bounds.
#pragma once

#include <optional>
#include <string>

#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect());

  const std::string& text() const { return text_; }
  void setText(const std::string& text) { text_ = text; }
  const Font& font() const { return font_; }
  void setFont(const Font& font) { font_ = font; }
  const Color& textColor() const { return color_; }
  void setTextColor(const Color& c) { color_ = c; }
  // The colour while highlighted (the text colour when unset).
  void setHighlightedTextColor(const Color& c) { highlighted_color_ = c; }
  std::optional<Color> highlightedTextColor() const { return highlighted_color_; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  // A hard shadow drawn under the text at the offset (none until a colour is set).
  void setShadowColor(const Color& c) { shadow_color_ = c; }
  std::optional<Color> shadowColor() const { return shadow_color_; }
  Size shadowOffset() const { return shadow_offset_; }
  void setShadowOffset(Size s) { shadow_offset_ = s; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n) { lines_ = n; }
  LineBreakMode lineBreakMode() const { return break_mode_; }
  void setLineBreakMode(LineBreakMode m) { break_mode_ = m; }

  Size sizeThatFits(Size size) const override;
  // The bounds, grown so that a line taller than the label (centred on it) shows whole with its
  // shadow, and the marks above a capital ("Ü") that reach past a line's box keep their ink.
  Rect drawingRect() const override;
  void draw(Painter& painter, const Rect& rect) override;
  // Draws the text in the rectangle with the painter's current text mode; subclasses draw twice
  // (outlined text) by calling it with changed settings.
  virtual void drawTextInRect(Painter& painter, const Rect& rect);

 private:
  std::string text_;
  Font font_ = Font::system(17);
  Color color_ = Color::black();
  std::optional<Color> highlighted_color_;
  bool highlighted_ = false;
  std::optional<Color> shadow_color_;
  Size shadow_offset_{0, -1};
  TextAlignment alignment_ = TextAlignment::Left;
  int lines_ = 1;
  LineBreakMode break_mode_ = LineBreakMode::TruncateTail;
};

}  // namespace velk::platform::ui
