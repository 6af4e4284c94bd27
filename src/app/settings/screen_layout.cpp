#include "app/settings/screen_layout.h"

#include "platform/ui/screen.h"

namespace velk {

using namespace platform::ui;

std::shared_ptr<View> makeScreenRoot(const std::string& identifier) {
  auto root = std::make_shared<View>(Screen::main().applicationFrame());
  root->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root->setIdentifier(identifier);
  return root;
}

std::shared_ptr<TableView> addFillingTable(View& root, const std::string& identifier) {
  auto table = std::make_shared<TableView>(Rect(Point{}, root.bounds().size));
  table->setIdentifier(identifier);
  table->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
  root.addSubview(table);
  return table;
}

}  // namespace velk
