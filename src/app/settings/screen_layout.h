// The layout the settings screens share: a root view the size of the application frame that
// follows its superview's size, and a table filling it.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/table_view.h"

namespace velk {

std::shared_ptr<platform::ui::View> makeScreenRoot(const std::string& identifier);
// A table over the whole of root, resizing with it, added on top of root's subviews.
std::shared_ptr<platform::ui::TableView> addFillingTable(platform::ui::View& root, const std::string& identifier);

}  // namespace velk
