// A text dump of the visible view tree, one view a line, for test failure messages:
//   Label (10,5,300,40) id=lbTitle tag=3 "Select track"
// Hidden views and views with alpha below 0.01 are left out with their subviews.
#pragma once

#include <string>

namespace velk::platform::ui {

class View;

std::string describe(const View& view);

}  // namespace velk::platform::ui
