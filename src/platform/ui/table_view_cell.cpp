/*
 * Builds a table row out of stacked subviews: a hidden selection highlight, a content view, an
 * accessory drawn at the right edge, and an optional background view placed beneath them all.
 * Selecting and highlighting both go through applyHighlight. It shows the highlight and switches
 * every label under the content view to its highlighted colours. layoutSubviews narrows the
 * content view to leave room for the accessory or a Delete button, and hides the accessory while
 * that button shows. The cell draws its own separator along its bottom edge, but only once the
 * table has given it a colour.
 */
#include "platform/ui/table_view_cell.h"

#include <functional>

#include "platform/ui/button.h"
#include "platform/ui/painter.h"

namespace velk::platform::ui {

namespace {
// The highlight behind a selected row's content.
class SelectionView : public View {
 public:
  // Keeps a pointer to the cell's selection_style_ field and reads it at each draw, so a style
  // change shows without telling this view; the pointer is only valid while the cell lives.
  explicit SelectionView(CellSelectionStyle* style) : style_(style) {
    // Starts hidden and never takes a touch; applyHighlight alone decides when it shows.
    setUserInteractionEnabled(false);
    setHidden(true);
  }
  void draw(Painter& painter, const Rect&) override {
    const Rect b = bounds();
    painter.save();
    painter.clipToRect(b);
    // Gray draws a grey vertical gradient and every other style draws the blue one; None never
    // reaches here because applyHighlight keeps the view hidden then.
    if (*style_ == CellSelectionStyle::Gray)
      painter.drawLinearGradient({{Color::white(0.75f), 0}, {Color::white(0.55f), 1}}, {0, 0}, {0, b.height()}, true, true);
    else
      painter.drawLinearGradient({{Color(0.02f, 0.55f, 0.96f, 1), 0}, {Color(0.0f, 0.37f, 0.9f, 1), 1}}, {0, 0},
                                 {0, b.height()}, true, true);
    painter.restore();
  }

 private:
  CellSelectionStyle* style_;
};

// Width kept at the right edge for the accessory; the accessory view itself is given 6 more than
// this.
const float kAccessoryWidth = 20;

// The accessory at the right edge: a chevron, a check mark or a detail disclosure button.
class AccessoryView : public View {
 public:
  explicit AccessoryView(const TableViewCell* cell) : cell_(cell) { setUserInteractionEnabled(false); }
  void draw(Painter& painter, const Rect&) override {
    const Rect b = bounds();
    // Same rule as applyHighlight, so the mark turns white exactly when the highlight is shown
    // behind it.
    const bool lit = (cell_->isSelected() || cell_->isHighlighted()) &&
                     cell_->selectionStyle() != CellSelectionStyle::None;
    const Color ink = lit ? Color::whiteColor() : Color::white(0.5f);
    painter.setLineJoin(LineJoin::Round);
    switch (cell_->accessoryType()) {
      case CellAccessoryType::None: break;
      case CellAccessoryType::DisclosureIndicator:
        painter.moveTo({b.midX() - 3, b.midY() - 5});
        painter.lineTo({b.midX() + 2, b.midY()});
        painter.lineTo({b.midX() - 3, b.midY() + 5});
        painter.strokePath(ink, 3);
        break;
      case CellAccessoryType::Checkmark:
        painter.moveTo({b.midX() - 6, b.midY()});
        painter.lineTo({b.midX() - 2, b.midY() + 5});
        painter.lineTo({b.midX() + 6, b.midY() - 6});
        // Unlit, the check mark uses its own blue-grey rather than the shared grey ink.
        painter.strokePath(lit ? Color::whiteColor() : Color(0.2f, 0.3f, 0.5f, 1), 3);
        break;
      case CellAccessoryType::DetailDisclosureButton:
        // A 20-across circle centred in the view with a white chevron on it; unlike the other
        // accessories its colours ignore selection.
        painter.fillEllipse(Rect(b.midX() - 10, b.midY() - 10, 20, 20), Color(0.1f, 0.45f, 0.9f, 1));
        painter.moveTo({b.midX() - 2, b.midY() - 5});
        painter.lineTo({b.midX() + 3, b.midY()});
        painter.lineTo({b.midX() - 2, b.midY() + 5});
        painter.strokePath(Color::whiteColor(), 2.5f);
        break;
    }
  }

 private:
  const TableViewCell* cell_;
};
}  // namespace

// The style argument is ignored and every cell starts 320 by 44 on white; adding highlight, then
// content, then accessory makes content and accessory draw over the highlight.
TableViewCell::TableViewCell(CellStyle, std::string reuse_identifier)
    : View(Rect(0, 0, 320, 44)), reuse_id_(std::move(reuse_identifier)) {
  setBackgroundColor(Color::whiteColor());
  selection_view_ = std::make_shared<SelectionView>(&selection_style_);
  content_ = std::make_shared<View>(bounds());
  accessory_view_ = std::make_shared<AccessoryView>(this);
  addSubview(selection_view_);
  addSubview(content_);
  addSubview(accessory_view_);
}

// Made on first call; setNeedsLayout is needed so layoutSubviews gives the new label its frame.
Label& TableViewCell::textLabel() {
  if (!text_label_) {
    text_label_ = std::make_shared<Label>();
    text_label_->setFont(Font::boldSystem(20));
    text_label_->setHighlightedTextColor(Color::whiteColor());
    content_->addSubview(text_label_);
    setNeedsLayout();
  }
  return *text_label_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (background_view_) background_view_->removeFromSuperview();
  background_view_ = std::move(v);
  // Index 0 puts the background below the highlight, content and accessory.
  if (background_view_) insertSubview(background_view_, 0);
  setNeedsLayout();
}

// The animated flag is ignored; selected and highlighted share one look, so clearing one leaves
// the row lit while the other is still set.
void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  applyHighlight();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  applyHighlight();
}

void TableViewCell::applyHighlight() {
  const bool lit = (selected_ || highlighted_) && selection_style_ != CellSelectionStyle::None;
  selection_view_->setHidden(!lit);
  // Labels in the row switch to their highlighted colours.
  std::function<void(View&)> walk = [&](View& v) {
    if (auto* l = dynamic_cast<Label*>(&v)) l->setHighlighted(lit);
    for (auto& s : v.subviews()) walk(*s);
  };
  walk(*content_);
}

// Clears any Delete button and both states; accessory, selection style and label text are left as
// they were.
void TableViewCell::prepareForReuse() {
  hideDeleteConfirmation();
  selected_ = highlighted_ = false;
  applyHighlight();
}

void TableViewCell::showDeleteConfirmation(std::shared_ptr<Button> button) {
  // The old button is removed first so at most one is ever a subview; passing null simply clears
  // it.
  hideDeleteConfirmation();
  delete_button_ = std::move(button);
  if (delete_button_) addSubview(delete_button_);
  setNeedsLayout();
}

void TableViewCell::hideDeleteConfirmation() {
  if (delete_button_) delete_button_->removeFromSuperview();
  delete_button_.reset();
  setNeedsLayout();
}

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  // Example: a 320-wide row with an accessory gives content 300; with a Delete button at x 248 the
  // content is cut to 244.
  float content_width = b.width() - (accessory_ == CellAccessoryType::None ? 0 : kAccessoryWidth);
  if (delete_button_) {
    Rect f(b.width() - 72, (b.height() - 30) / 2, 64, 30);
    delete_button_->setFrame(f);
    content_width = std::min(content_width, f.x() - 4);
  }
  // Clamped at zero so a very narrow cell never gets a negative width.
  content_->setFrame(Rect(0, 0, std::max(0.0f, content_width), b.height()));
  selection_view_->setFrame(b);
  // For a 320-wide cell the accessory spans x 294 to 320 over the full height.
  accessory_view_->setFrame(Rect(b.width() - kAccessoryWidth - 6, 0, kAccessoryWidth + 6, b.height()));
  // Hidden while the Delete button shows, since both sit at the right edge.
  accessory_view_->setHidden(accessory_ == CellAccessoryType::None || delete_button_ != nullptr);
  if (background_view_) background_view_->setFrame(b);
  // The default label is inset 10 from each side of the content width.
  if (text_label_) text_label_->setFrame(Rect(10, 0, std::max(0.0f, content_width - 20), b.height()));
}

void TableViewCell::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  // The half-point offset keeps the 1-point line inside the bounds instead of half below them.
  if (separator_) painter.drawLine({0, b.height() - 0.5f}, {b.width(), b.height() - 0.5f}, *separator_, 1);
}

}  // namespace velk::platform::ui
