// A table row's view: a content view for the row's subviews, a default text label, an accessory
// (none, disclosure indicator, check mark), a selection highlight and an optional background
// view. Cells are reused by identifier; prepareForReuse clears the selection.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace velk::platform::ui {

class Button;

enum class CellStyle { Default };
enum class CellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class CellSelectionStyle { None = 0, Blue = 1, Gray = 2 };

class TableViewCell : public View {
 public:
  TableViewCell(CellStyle style, std::string reuse_identifier);

  const std::string& reuseIdentifier() const { return reuse_id_; }
  View& contentView() { return *content_; }
  // The default text label (made on first use, inside the content view).
  Label& textLabel();
  bool hasTextLabel() const { return text_label_ != nullptr; }

  CellAccessoryType accessoryType() const { return accessory_; }
  void setAccessoryType(CellAccessoryType a) { accessory_ = a, setNeedsLayout(); }
  CellSelectionStyle selectionStyle() const { return selection_style_; }
  void setSelectionStyle(CellSelectionStyle s) { selection_style_ = s; }
  const std::shared_ptr<View>& backgroundView() const { return background_view_; }
  void setBackgroundView(std::shared_ptr<View> v);

  bool isSelected() const { return selected_; }
  void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted, bool animated = false);
  virtual void prepareForReuse();

  // Set by the table: the separator line drawn along the bottom edge, if any.
  void setSeparatorColor(std::optional<Color> c) { separator_ = c; }
  // The red Delete button a swipe shows (the table owns the decision).
  void showDeleteConfirmation(std::shared_ptr<Button> button);
  void hideDeleteConfirmation();
  bool isShowingDeleteConfirmation() const { return delete_button_ != nullptr; }
  Button* deleteConfirmationButton() const { return delete_button_.get(); }

  void layoutSubviews() override;
  void draw(Painter& painter, const Rect& rect) override;

 private:
  void applyHighlight();

  std::string reuse_id_;
  std::shared_ptr<View> content_;
  std::shared_ptr<View> selection_view_;
  std::shared_ptr<View> background_view_;
  std::shared_ptr<View> accessory_view_;
  std::shared_ptr<Label> text_label_;
  std::shared_ptr<Button> delete_button_;
  CellAccessoryType accessory_ = CellAccessoryType::None;
  CellSelectionStyle selection_style_ = CellSelectionStyle::Blue;
  bool selected_ = false;
  bool highlighted_ = false;
  std::optional<Color> separator_;
};

using TableViewCellPtr = std::shared_ptr<TableViewCell>;

}  // namespace velk::platform::ui
