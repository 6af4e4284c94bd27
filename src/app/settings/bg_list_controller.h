// The background chooser: seven background pictures as numbered rows with thumbnails over the
// current background; a tap makes that picture the app's background. It lives over the settings
// screen as an overlay, which the browser's back control fades out.
#pragma once

#include <memory>

#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace velk {

class SettingViewController;

class BgListController : public platform::ui::ViewController,
                         public platform::ui::TableViewDataSource,
                         public platform::ui::TableViewDelegate {
 public:
  static constexpr int kBackgroundCount = 7;
  static constexpr float kRowHeight = 100;
  static constexpr const char* kCellIdentifier = "BgCell";

  SettingViewController* parentDel() const { return parentDel_; }
  void setParentDel(SettingViewController* parent) { parentDel_ = parent; }
  platform::ui::TableView& bgTable();
  platform::ui::ImageView& viewBg();
  void adjustFrameSize(float width, float height);

  int numberOfRows(platform::ui::TableView&, int) override { return kBackgroundCount; }
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  SettingViewController* parentDel_ = nullptr;  // not owned
  std::shared_ptr<platform::ui::TableView> bgTable_;
  std::shared_ptr<platform::ui::ImageView> viewBg_;
};

}  // namespace velk
