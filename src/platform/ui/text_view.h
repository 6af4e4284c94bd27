// A read-only text view: wrapped text from the top, with a small inset.
#pragma once

#include <string>

#include "platform/ui/font.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

// Display only: isEditable always answers false and nothing handles input. The setters store
// values without asking for a redraw.
class TextView : public View {
 public:
  explicit TextView(const Rect& frame = Rect());

  const std::string& text() const { return text_; }
  void setText(const std::string& t) { text_ = t; }
  const Font& font() const { return font_; }
  void setFont(const Font& f) { font_ = f; }
  const Color& textColor() const { return color_; }
  void setTextColor(const Color& c) { color_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  bool isEditable() const { return false; }

  void draw(Painter& painter, const Rect& rect) override;

 private:
  std::string text_;
  // Defaults to 12 points, where TextField defaults to 17.
  Font font_ = Font::system(12);
  Color color_ = Color::black();
  TextAlignment alignment_ = TextAlignment::Left;
};

}  // namespace velk::platform::ui
