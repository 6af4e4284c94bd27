/*
 * Builds the header's title label, sets the box and paper rectangles from the bounds, and paints
 * them. draw uses the rectangles from the last layoutSubviews, and setTitleLabel asks for a new
 * layout.
 */
#include "app/widgets/custom_header.h"

#include "platform/ui/painter.h"

namespace velk {

using namespace platform::ui;

CustomHeader::CustomHeader(const Rect& frame)
    : View(frame),
      lightColor_(Color::rgb255(105, 179, 216)),
      darkColor_(Color::rgb255(21, 92, 136)) {
  setBackgroundColor(Color::clear());
  setOpaque(false);
  auto label = std::make_shared<Label>();
  label->setTextAlignment(TextAlignment::Center);
  label->setOpaque(false);
  label->setBackgroundColor(Color::clear());
  label->setFont(Font::boldSystem(20));
  label->setTextColor(Color::whiteColor());
  setTitleLabel(std::move(label));
}

void CustomHeader::setTitleLabel(std::shared_ptr<Label> label) {
  // The old label leaves the view first, so a swap never shows two titles.
  if (titleLabel_) titleLabel_->removeFromSuperview();
  titleLabel_ = std::move(label);
  if (titleLabel_) addSubview(titleLabel_);
  setNeedsLayout();
}

void CustomHeader::layoutSubviews() {
  const Rect b = bounds();
  coloredBoxRect_ = Rect(0, 5, b.width(), 40);
  // The paper starts at the box's bottom, y 45; in a 40-high header its height is -5 and draw
  // skips it.
  paperRect_ = Rect(0, coloredBoxRect_.maxY(), b.width(), b.height() - coloredBoxRect_.maxY());
  if (titleLabel_) titleLabel_->setFrame(coloredBoxRect_);
}

void CustomHeader::draw(Painter& painter, const Rect&) {
  if (paperRect_.height() > 0) painter.fillRect(paperRect_, Color::grey255(50));
  painter.save();
  painter.setShadow(Size{0, 2}, 3, Color::white(0.2f, 0.5f));
  painter.fillRect(coloredBoxRect_, lightColor_);
  painter.restore();
}

}  // namespace velk
