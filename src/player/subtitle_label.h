// A label whose text is outlined: drawn first stroked in the outline colour, then filled in the
// text colour. Used for the subtitles, their style preview and one label of the menu.
#pragma once

#include <limits>
#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"

namespace velk {

class SubtitleLabel : public platform::ui::Label {
 public:
  using Label::Label;

  // The smallest font a text is set in to fit its room.
  static constexpr float kMinFitFontSize = 10;

  // Outline width in points; 0 draws the fill only.
  int borderSize() const { return borderSize_; }
  void setBorderSize(int size) { borderSize_ = size; }
  // Unset until given; the first drawing without one makes it dark grey for good.
  const std::optional<platform::ui::Color>& borderColor() const { return borderColor_; }
  void setBorderColor(std::optional<platform::ui::Color> color) { borderColor_ = color; }

  // Sizes the label to its text as it wraps within `width` (every line shown, the height
  // measured with the label's font and line-break mode) and places it at x with its bottom at
  // bottom_y. The label never reaches above top_y: a text too tall for the room between top_y
  // and bottom_y is set in a smaller font, a point at a time down to kMinFitFontSize, until it
  // fits; one that does not fit even then starts at top_y and runs on below bottom_y.
  // The label goes on fitting so: when its width or height changes later (autoresizing on a
  // turn), it is measured and placed again from the font given here, its bottom kept as far above
  // its superview's bottom as bottom_y was, top_y kept in the superview's coordinates.
  // The style preview and the player's subtitles are placed so.
  void fitTextAbove(float x, float width, float bottom_y,
                    float top_y = -std::numeric_limits<float>::infinity());

  // The stroke pass (round joins, with the label's own shadow), then the fill pass without
  // shadow.
  void drawTextInRect(platform::ui::Painter& painter, const platform::ui::Rect& rect) override;

  void layoutSubviews() override;

 private:
  // What a fitted label keeps to fit again after a size change.
  struct Fit {
    platform::ui::Font font;            // as given, before any shrinking
    float top_y = 0;                    // in the superview's coordinates
    float bottom_y = 0;                 // where the bottom was asked to be
    std::optional<float> bottom_margin;  // bottom_y's distance above the superview's bottom
  };
  void placeFitted(float x, float width, float bottom_y);

  int borderSize_ = 0;
  std::optional<platform::ui::Color> borderColor_;
  std::optional<Fit> fit_;
};

}  // namespace velk
