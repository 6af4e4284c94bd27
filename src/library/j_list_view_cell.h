// Builds and refills the rows of the list layer: icon, name, size and time texts, a thin line
// showing the played share, a lock for a protected folder and, in check mode, a check image and
// a detail button. The subviews are found again by tag when a cell is reused.
#pragma once

#include <memory>
#include <string>

#include "library/j_item_data.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

class JListViewController;

class JListViewCell {
 public:
  JListViewCell() = delete;

  static constexpr int kTagLock = 12325;
  static constexpr int kTagCheck = 11319;
  static constexpr int kTagIcon = 11320;
  static constexpr int kTagName = 12321;
  static constexpr int kTagSize = 12322;
  static constexpr int kTagTime = 12323;
  static constexpr int kTagDetail = 12324;
  static constexpr int kTagRemainderLine = 12326;
  static constexpr int kTagPlayedLine = 12327;

  // The cell of a row (the reusable one refilled, or a new one); null without an item.
  static platform::ui::TableViewCellPtr generateTableViewCellWithItem(
      const std::shared_ptr<JItemData>& item, JListViewController* delegate,
      platform::ui::TableViewCellPtr cell, int width, int index, const std::string& identifier,
      platform::ui::CellAccessoryType accessory, platform::ui::CellSelectionStyle selection);
};

}  // namespace velk
