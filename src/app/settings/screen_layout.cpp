/*
 * Builds the pieces the settings screens share: a root view the size of the application frame, a
 * table filling it, and transparent table cells.
 */
#include "app/settings/screen_layout.h"

#include "platform/ui/screen.h"

namespace velk {

using namespace platform::ui;

std::shared_ptr<View> makeScreenRoot(const std::string& identifier) {
  // At the origin of the area it is shown in (the browser's content area keeps the origin).
  auto root = std::make_shared<View>(Rect(Point{}, Screen::main().applicationFrame().size));
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->setIdentifier(identifier);
  return root;
}

std::shared_ptr<TableView> addFillingTable(View& root, const std::string& identifier) {
  // The table takes root's size at the time of the call, so root should already be sized; the
  // autoresizing mask keeps the two matched afterwards.
  auto table = std::make_shared<TableView>(Rect(Point{}, root.bounds().size));
  table->setIdentifier(identifier);
  table->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root.addSubview(table);
  return table;
}

TableViewCellPtr clearCell(TableView& table, const std::string& identifier) {
  constexpr float kTextSize = 15;
  // A reused cell comes back untouched: the styling below is applied only once, when this function
  // makes the cell.
  if (TableViewCellPtr reused = table.dequeueReusableCell(identifier)) return reused;
  auto cell = std::make_shared<TableViewCell>(CellStyle::Default, identifier);
  cell->setBackgroundColor(Color::clear());
  cell->setOpaque(false);
  cell->textLabel().setBackgroundColor(Color::clear());
  cell->textLabel().setTextColor(Color::whiteColor());
  cell->textLabel().setFont(Font::system(kTextSize));
  return cell;
}

}  // namespace velk
