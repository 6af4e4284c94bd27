// The folder picker: lists the folder tree of the media home and moves the marked files and
// folders of the file list into the folder the user taps.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/j_item_data.h"
#include "library/modal_screen_parent.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

namespace velk {

class FolderListViewController : public platform::ui::ViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate {
 public:
  static constexpr const char* kCellIdentifier = "FolderCell";
  static constexpr int kTagImage = 1000;
  static constexpr int kTagLabel = 1001;

  // Sent once by the browser after making the picker.
  void initData() { filesToMove_.clear(); }
  std::vector<std::string>& filesToMove() { return filesToMove_; }
  void setFilesToMove(std::vector<std::string> paths) { filesToMove_ = std::move(paths); }
  const std::vector<std::shared_ptr<MediaFolder>>& folderList() const { return folderList_; }
  void setFolderList(std::vector<std::shared_ptr<MediaFolder>> folders) { folderList_ = std::move(folders); }
  void setParentDel(ModalScreenParent* parent) { parentDel_ = parent; }

  void btnReturnClick();

  platform::ui::TableView& folderTable();
  platform::ui::Label& lbInfo() { view(); return *lbInfo_; }
  platform::ui::NavigationBar& customNavBar() { view(); return *customNavBar_; }
  platform::ui::Button& btnReturnButton() { view(); return *btnReturnOrigin_; }

  int numberOfRows(platform::ui::TableView&, int) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

  void viewWillAppear(bool animated) override;
  // Shown over the browser, which hides the status bar: it stays hidden.
  bool prefersStatusBarHidden() const override { return true; }
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation) override { return true; }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::vector<std::shared_ptr<MediaFolder>> folderList_;
  std::vector<std::string> filesToMove_;
  ModalScreenParent* parentDel_ = nullptr;  // not owned
  std::shared_ptr<platform::ui::TableView> folderTable_;
  std::shared_ptr<platform::ui::Label> lbInfo_;
  std::shared_ptr<platform::ui::NavigationBar> customNavBar_;
  std::shared_ptr<platform::ui::ImageView> viewBg_;
  std::shared_ptr<platform::ui::Button> btnReturnOrigin_;
  platform::ui::BarButtonItemPtr btnReturn_;
};

}  // namespace velk
