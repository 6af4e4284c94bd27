/*
 * Makes the controller's view a screen-sized table that resizes with its parent, answers as that
 * table's data source and delegate, and loads its rows before the first appearance.
 */
#include "platform/ui/table_view_controller.h"

#include "platform/ui/screen.h"

namespace velk::platform::ui {

TableView& TableViewController::tableView() {
  view();
  return *table_;
}

void TableViewController::loadView() {
  table_ = std::make_shared<TableView>(Screen::main().applicationFrame(), style_);
  table_->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  table_->setDataSource(this);
  table_->setDelegate(this);
  setView(table_);
}

void TableViewController::viewWillAppear(bool) {
  if (!tableView().hasLoaded()) table_->reloadData();
}

}  // namespace velk::platform::ui
