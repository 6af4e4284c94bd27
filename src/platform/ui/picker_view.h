// A one-component picker: rows of titles with the selected row in the middle. A tap on a row, or
// a vertical drag, selects a row and tells the delegate.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace velk::platform::ui {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual int numberOfRowsInComponent(PickerView& picker, int component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::string titleForRow(PickerView& picker, int row, int component) = 0;
  virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

class PickerView : public View {
 public:
  static constexpr float kRowHeight = 44;

  explicit PickerView(const Rect& frame = Rect(0, 0, 320, 216));

  void setDataSource(PickerViewDataSource* d) { data_source_ = d; }
  void setDelegate(PickerViewDelegate* d) { delegate_ = d; }
  bool showsSelectionIndicator() const { return indicator_; }
  void setShowsSelectionIndicator(bool s) { indicator_ = s; }
  int numberOfRows();
  // Selects in code (clamped); the delegate is not told.
  void selectRow(int row, int component = 0, bool animated = false);
  int selectedRowInComponent(int component = 0) const { return component == 0 ? selected_ : -1; }
  void reloadAllComponents();
  // The row whose band holds a y coordinate of the picker (may be out of range).
  int rowAtY(float y) const;
  // What a finger does: selects the row and tells the delegate.
  void pickRow(int row);

  // A wheel step turns the picker by one row, as a finger's drag would.
  bool scrollByWheel(int notches) override;
  void touchesBegan(const Touch& t) override;
  void touchesEnded(const Touch& t) override;
  void draw(Painter& painter, const Rect& rect) override;

 private:
  PickerViewDataSource* data_source_ = nullptr;
  PickerViewDelegate* delegate_ = nullptr;
  bool indicator_ = false;
  int selected_ = 0;
  Point down_;
};

}  // namespace velk::platform::ui
