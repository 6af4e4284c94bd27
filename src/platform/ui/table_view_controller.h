// A view controller whose view is a table it feeds and answers for.
#pragma once

#include <memory>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace velk::platform::ui {

class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit TableViewController(TableViewStyle style = TableViewStyle::Plain) : style_(style) {}

  TableView& tableView();
  int numberOfRows(TableView&, int) override { return 0; }
  TableViewCellPtr cellForRow(TableView&, const IndexPath&) override { return nullptr; }

  // The table loads its rows the first time the screen is about to show.
  void viewWillAppear(bool animated) override;

 protected:
  void loadView() override;

 private:
  TableViewStyle style_;
  std::shared_ptr<TableView> table_;
};

}  // namespace velk::platform::ui
