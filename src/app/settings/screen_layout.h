// The layout the settings screens share: a root view at the origin, the size of the application
// frame, that follows its superview's size, and a table filling it.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

std::shared_ptr<platform::ui::View> makeScreenRoot(const std::string& identifier);
// A table over the whole of root, resizing with it, added on top of root's subviews.
std::shared_ptr<platform::ui::TableView> addFillingTable(platform::ui::View& root, const std::string& identifier);
// The table's reusable cell of that identifier, or a new one: clear, with white text in the
// 15-point system font, showing the table's background through it.
platform::ui::TableViewCellPtr clearCell(platform::ui::TableView& table, const std::string& identifier);

}  // namespace velk
