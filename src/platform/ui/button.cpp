/*
 * Builds a control with an image view and a title label as subviews. Titles, title colours, images
 * and background images are kept per control state. Every state change calls refresh(), which
 * copies the current state's values onto the subviews and asks for layout. layoutSubviews centres
 * the image and title together, and draw paints the background and the highlight, disabled and
 * glow overlays.
 */
#include "platform/ui/button.h"

#include "platform/ui/painter.h"
#include "platform/ui/text_metrics.h"

namespace velk::platform::ui {

Button::Button(const Rect& frame) : Control(frame) {
  setOpaque(false);
  image_view_ = std::make_shared<ImageView>();
  image_view_->setContentMode(ContentMode::Center);
  title_label_ = std::make_shared<Label>();
  title_label_->setFont(Font::boldSystem(15));
  title_label_->setTextAlignment(TextAlignment::Center);
  title_label_->setLineBreakMode(LineBreakMode::TruncateMiddle);
  // Only a white title colour for the normal state is preset; any other state falls back to it
  // through lookup.
  title_colors_[kControlStateNormal] = Color::whiteColor();
  addSubview(image_view_);
  addSubview(title_label_);
  refresh();
}

// Lookup order is the exact state first, then disabled, highlighted and selected (only if that bit
// is set), then normal, then a default value. Example: highlighted|selected with only a selected
// entry returns the selected entry.
template <class T>
T Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
  auto it = m.find(state);
  if (it != m.end()) return it->second;
  // A combined state falls back to its strongest single state, then to normal.
  for (unsigned s : {kControlStateDisabled, kControlStateHighlighted, kControlStateSelected})
    if (state & s)
      if (auto i = m.find(s); i != m.end()) return i->second;
  it = m.find(kControlStateNormal);
  return it != m.end() ? it->second : T{};
}

void Button::setTitle(const std::string& title, unsigned state) {
  titles_[state] = title;
  refresh();
}
std::string Button::titleForState(unsigned state) const { return lookup(titles_, state); }
void Button::setTitleColor(const Color& c, unsigned state) {
  title_colors_[state] = c;
  refresh();
}
Color Button::titleColorForState(unsigned state) const { return lookup(title_colors_, state); }
void Button::setImage(ImagePtr image, unsigned state) {
  images_[state] = std::move(image);
  refresh();
}
ImagePtr Button::imageForState(unsigned state) const { return lookup(images_, state); }
void Button::setBackgroundImage(ImagePtr image, unsigned state) {
  // Unlike the other setters, this one does not call refresh; the background is read through the
  // getter in draw and sizeThatFits.
  backgrounds_[state] = std::move(image);
}
ImagePtr Button::backgroundImageForState(unsigned state) const { return lookup(backgrounds_, state); }

void Button::setHighlighted(bool h) {
  // The base class updates the state first, so refresh() reads the new state.
  Control::setHighlighted(h);
  refresh();
}
void Button::setEnabled(bool e) {
  Control::setEnabled(e);
  refresh();
}
void Button::setSelected(bool s) {
  Control::setSelected(s);
  refresh();
}

void Button::refresh() {
  title_label_->setText(currentTitle());
  title_label_->setTextColor(titleColorForState(state()));
  image_view_->setImage(currentImage());
  setNeedsLayout();
}

// The size is title width plus the wider of the image and the normal background, plus insets.
// Example: a 50×18 title with a 20×20 image and no insets gives 70×20.
Size Button::sizeThatFits(Size) const {
  Size t = textMetrics().measure(title_label_->text(), title_label_->font(), 0, 1, LineBreakMode::Clip);
  Size i = image_view_->image() ? image_view_->image()->size() : Size{};
  if (ImagePtr bg = backgroundImageForState(kControlStateNormal)) {
    i.width = std::max(i.width, bg->size().width);
    i.height = std::max(i.height, bg->size().height);
  }
  return Size{t.width + i.width + content_insets_.left + content_insets_.right,
              std::max(t.height, i.height) + content_insets_.top + content_insets_.bottom};
}

void Button::layoutSubviews() {
  // Image and title side by side, centred together in the content rectangle.
  Rect content = bounds().inset(content_insets_);
  Size img = image_view_->image() ? image_view_->image()->size() : Size{};
  Size title = title_label_->text().empty()
                   ? Size{}
                   : textMetrics().measure(title_label_->text(), title_label_->font(), 0, 1, LineBreakMode::Clip);
  // The title gets only the width the image leaves in the content rectangle, and never less than
  // 0.
  title.width = std::min(title.width, std::max(0.0f, content.width() - img.width));
  float total = img.width + title.width;
  // Example: a content rectangle 100 wide with a 20-wide image and a 50-wide title gives total 70,
  // so the image starts 35 left of the centre.
  float x = content.midX() - total / 2;
  image_view_->setFrame(Rect(x, content.midY() - img.height / 2, img.width, img.height).inset(image_insets_));
  Rect title_rect(x + img.width, content.y(), title.width, content.height());
  // Without an image, the title takes the whole content rectangle, and its label's alignment
  // places the text.
  if (img.width == 0) title_rect = Rect(content.x(), content.y(), content.width(), content.height());
  title_label_->setFrame(title_rect.inset(title_insets_));
  image_view_->setHidden(!image_view_->image());
  title_label_->setHidden(title_label_->text().empty());
}

void Button::draw(Painter& painter, const Rect&) {
  if (ImagePtr bg = currentBackgroundImage()) painter.drawImage(*bg, bounds());
  // The highlight darkening applies only when adjust_ is set and there is an image to darken.
  if (isHighlighted() && adjust_ && (currentBackgroundImage() || currentImage()))
    painter.fillRoundedRect(bounds(), layer().cornerRadius, Color(0, 0, 0, 0.25f));
  if (!isEnabled() && currentBackgroundImage()) painter.fillRect(bounds(), Color(0, 0, 0, 0.3f));
  if (isHighlighted() && glow_) {
    Rect b = bounds();
    // The glow is a circle 0.6 times the shorter side. Example: a 40×30 button gets an 18-point
    // circle in the centre.
    float r = std::min(b.width(), b.height()) * 0.6f;
    painter.fillEllipse(Rect(b.midX() - r / 2, b.midY() - r / 2, r, r), Color(1, 1, 1, 0.55f));
  }
}

}  // namespace velk::platform::ui
