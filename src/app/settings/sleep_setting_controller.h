// The sleep timer screen: the "usesleep" toggle and the five lengths; choosing a length stores it
// and fades the screen out (it lives over the settings screen as an overlay). Choosing a length
// does not switch the timer on, and the current length is not marked.
#pragma once

#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace velk {

class SettingViewController;

class SleepSettingController : public platform::ui::ViewController,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
 public:
  static constexpr float kRowHeight = 50;
  static constexpr const char* kCellIdentifier = "SleepCell";
  struct Length {
    const char* text;
    int seconds;
  };
  static constexpr Length kLengths[] = {
      {"10 mins", 600}, {"20 mins", 1200}, {"30 mins", 1800}, {"60 mins", 3600}, {"90 mins", 5400}};

  SettingViewController* parentDel() const { return parentDel_; }
  void setParentDel(SettingViewController* parent) { parentDel_ = parent; }
  platform::ui::TableView& sleepTable();
  platform::ui::Button& switchSleep();
  void adjustFrameSize(float width, float height);

  // The toggle's action: inverts "usesleep".
  void SwitchChangeClick(platform::ui::Button& sender);

  int numberOfSections(platform::ui::TableView&) override { return 2; }
  int numberOfRows(platform::ui::TableView&, int section) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  SettingViewController* parentDel_ = nullptr;  // not owned
  std::shared_ptr<platform::ui::TableView> sleepTable_;
  std::shared_ptr<platform::ui::Button> switchSleep_;
};

}  // namespace velk
