// The track chooser: a one-section list of names (audio tracks or embedded subtitle streams)
// shown over the player's panel; a tap reports the name to the parent. With the "None" row the
// first row reports the empty name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace velk {

// Receives the chooser's choice; `subtitle` is the chooser's isSubtitle flag.
class SelectorParent {
 public:
  virtual ~SelectorParent() = default;
  virtual void selectorDidSelectString(const std::string& name, bool subtitle) = 0;
};

class SelectorViewController : public platform::ui::ViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "SelectorCellID";
  static constexpr float kRowHeight = 30;
  static constexpr float kHeaderHeight = 40;

  SelectorViewController();

  const std::vector<std::string>& selectorArray() const { return selectorArray_; }
  void setSelectorArray(std::vector<std::string> names) { selectorArray_ = std::move(names); }
  SelectorParent* selectorParent() const { return selectorParent_; }
  void setSelectorParent(SelectorParent* parent) { selectorParent_ = parent; }
  // The header title. A new title shows at once, also over a list that was loaded before (the
  // header is made from the title when the list loads).
  const std::string& selectorTitle() const { return selectorTitle_; }
  void setSelectorTitle(std::string title);
  bool useNoneOption() const { return useNoneOption_; }
  void setUseNoneOption(bool v) { useNoneOption_ = v; }
  bool isSubtitle() const { return isSubtitle_; }
  void setIsSubtitle(bool v) { isSubtitle_ = v; }

  // The list (the view is loaded first when needed).
  platform::ui::TableView& selectorTable();
  void reloadSelectorList();
  // The view keeps its origin and takes the size.
  void adjustFrameSize(platform::ui::Size size);
  // The width at which the header's title and every row's text show whole (the longest of them,
  // in the rows' font, with the rows' side margins).
  float fittingWidth() const;

  // The name a tap on the row reports: "" for the "None" row, else the row's name.
  std::string textForRow(int row) const;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table,
                                            const platform::ui::IndexPath& ip) override;
  std::optional<float> heightForRow(platform::ui::TableView&, const platform::ui::IndexPath&) override;
  std::optional<float> heightForHeader(platform::ui::TableView&, int section) override;
  std::shared_ptr<platform::ui::View> viewForHeader(platform::ui::TableView& table, int section) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

  // Portrait only, but it does rotate (as the player's child it follows the player).
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) override;
  bool shouldAutorotate() override { return true; }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<platform::ui::TableView> selectorTable_;
  std::vector<std::string> selectorArray_;
  SelectorParent* selectorParent_ = nullptr;  // not owned
  std::string selectorTitle_;
  bool useNoneOption_ = false;
  bool isSubtitle_ = false;
};

}  // namespace velk
