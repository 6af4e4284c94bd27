/*
 * Keeps one selected row index for a single-component picker and draws every row relative to it,
 * so the selected row sits in the vertical middle of the bounds. The row count is asked of the
 * data source on every call, and titles and selection notices come from and go to the delegate.
 * Selection in code (selectRow) clamps without telling the delegate, while finger and wheel input
 * go through pickRow, which clamps and does tell it. The touch-down point is kept from
 * touchesBegan to touchesEnded to tell a tap from a drag.
 */
#include "platform/ui/picker_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/painter.h"

namespace velk::platform::ui {

PickerView::PickerView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::white(0.9f));
  setClipsToBounds(true);
}

// Negative counts from the data source become zero, and with no data source there are no rows.
int PickerView::numberOfRows() { return data_source_ ? std::max(0, data_source_->numberOfRowsInComponent(*this, 0)) : 0; }

void PickerView::selectRow(int row, int component, bool) {
  if (component != 0) return;
  int n = numberOfRows();
  // With no rows the selection resets to 0; otherwise it is clamped, so row 7 of 5 rows becomes 4.
  selected_ = n == 0 ? 0 : std::clamp(row, 0, n - 1);
}

// Re-clamps the current selection against a row count that may have changed.
void PickerView::reloadAllComponents() { selectRow(selected_); }

int PickerView::rowAtY(float y) const {
  float offset = y - bounds().midY();
  // Rows are 44 tall and centred on midY. At 30 below the middle, (30+22)/44 = 1.18 floors to 1,
  // giving selected_+1. At 30 above, (-30+22)/44 floors to -1, which is why floor is used rather
  // than truncation.
  return selected_ + static_cast<int>(std::floor((offset + kRowHeight / 2) / kRowHeight));
}

void PickerView::pickRow(int row) {
  int n = numberOfRows();
  if (n == 0) return;
  selected_ = std::clamp(row, 0, n - 1);
  if (delegate_) delegate_->didSelectRow(*this, selected_, 0);
}

bool PickerView::scrollByWheel(int notches) {
  const int n = numberOfRows();
  if (n == 0 || notches == 0) return false;
  const int row = std::clamp(selected_ + notches, 0, n - 1);
  // When clamping leaves the selection where it was (at either end), returns false without telling
  // the delegate.
  if (row == selected_) return false;
  pickRow(row);
  return true;
}

void PickerView::touchesBegan(const Touch& t) { down_ = t.locationInView(this); }

void PickerView::touchesEnded(const Touch& t) {
  Point up = t.locationInView(this);
  float dy = up.y - down_.y;
  // Movements over 10 points count as drags; for example dy = 100 rounds to 2 rows, so
  // selected_-2. Smaller ones are taps on the row under the lift point.
  if (std::fabs(dy) > 10) {
    // A drag moves the wheel: a finger moving down shows earlier rows.
    pickRow(selected_ - static_cast<int>(std::lround(dy / kRowHeight)));
  } else {
    pickRow(rowAtY(up.y));
  }
}

void PickerView::draw(Painter& painter, const Rect&) {
  const Rect b = bounds();
  const int n = numberOfRows();
  TextStyle style;
  style.font = Font::boldSystem(20);
  style.alignment = TextAlignment::Center;
  for (int row = 0; row < n; ++row) {
    // The selected row's top is midY-22, and each other row is shifted 44 points per index away
    // from it.
    float y = b.midY() - kRowHeight / 2 + (row - selected_) * kRowHeight;
    // Skips rows lying entirely above 0 or below the bounds' height, so only visible titles are
    // fetched and drawn.
    if (y + kRowHeight < 0 || y > b.height()) continue;
    style.color = row == selected_ ? Color::black() : Color::white(0.35f);
    std::string title = delegate_ ? delegate_->titleForRow(*this, row, 0) : std::string();
    painter.drawText(title, Rect(b.x() + 10, y, b.width() - 20, kRowHeight), style);
  }
  // The band covers the middle slot, which is where the selected row is drawn.
  if (indicator_) {
    Rect band(b.x(), b.midY() - kRowHeight / 2, b.width(), kRowHeight);
    painter.fillRect(band, Color(0.3f, 0.45f, 0.9f, 0.2f));
    painter.strokeRect(band, Color(0.3f, 0.45f, 0.9f, 0.6f), 1);
  }
}

}  // namespace velk::platform::ui
