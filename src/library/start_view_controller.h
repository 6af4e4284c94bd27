// The browser: a container screen with a navigation bar, a content area that shows one child
// screen at a time (the file list, the Wi-Fi transfer screen, the settings screen or the stream
// page), a bottom toolbar with an update line, a sort panel, a playlist panel and an entry box
// for new folder names. Around the file list it offers check mode (select all, move, add to the
// playlist, delete), the four sort orders, new folders, an in-memory playlist, the folder picker
// and the details screen; it owns the player screen it presents for a tapped file. In
// subtitle-picker mode (a second browser held by the player) a tapped file becomes the player's
// subtitle file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/browser_screens.h"
#include "library/modal_screen_parent.h"
#include "library/screen_parts.h"
#include "library/video_controller_delegate.h"
#include "library/video_list_view_controller.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"

namespace velk {

class FileDetailViewController;
class FolderListViewController;
class MediaItem;

class StartViewController_IP : public platform::ui::ViewController,
                               public VideoControllerDelegate,
                               public VideoListParent,
                               public ModalScreenParent,
                               public VideoDisplayDelegate,
                               public platform::ui::ActionSheetDelegate,
                               public platform::ui::TableViewDataSource,
                               public platform::ui::TableViewDelegate {
 public:
  // Children by curViewIndex.
  static constexpr int kFileList = 0;
  static constexpr int kWifi = 3;
  static constexpr int kSettings = 4;
  static constexpr int kStream = 5;
  static constexpr const char* kPlaylistCellIdentifier = "PlaylistCell";
  static constexpr int kTagPlaylistLabel = 1001;
  static constexpr int kTagPlaylistDelete = 1002;
  static constexpr int kSheetDelete = 0;
  static constexpr int kSheetAddToPlaylist = 1;

  StartViewController_IP();
  ~StartViewController_IP() override;

  // ---- entry points ----
  int curViewIndex() const { return curViewIndex_; }
  void setCurViewIndex(int index) { curViewIndex_ = index; }
  bool loadFileMode() const { return loadFileMode_; }
  void setLoadFileMode(bool on) { loadFileMode_ = on; }
  void setSubtitleParent(VideoDisplayScreen* player) { subtitleParent_ = player; }
  void toggleController();
  void positionAll();
  void showBackBtn(bool shown);
  void reloadMedia();
  void startLoading();

  // VideoControllerDelegate
  void startPlayMedia(const std::shared_ptr<MediaItem>& item) override;
  // VideoListParent
  void updateBackBtnText(const std::string& text) override;
  void stopLoading() override;
  void showDetailForItem(const std::shared_ptr<MediaItem>& item) override;
  // ModalScreenParent
  void moveFinished() override;
  void updateMediaItem(const std::shared_ptr<MediaItem>& item) override;
  // VideoDisplayDelegate
  void playEnded(bool reachedEnd) override;
  bool playsOnAfterEnd() override;

  // ---- actions ----
  void btnBackClick();
  void btnHomeClick();
  void btnRefreshClick();
  void btnEditClick();
  void btnSelectClick();
  void btnMoveClick();
  void btnDeleteClick();
  void btnResetClick();
  void btnAddToPlaylistClick();
  void btnPlaylistClick();
  void btnOrderClick();
  void btnOrderNameClick() { chooseSort(0); }
  void btnOrderSizeClick() { chooseSort(1); }
  void btnOrderExtClick() { chooseSort(2); }
  void btnOrderDateClick() { chooseSort(3); }
  void btnFolderClick();
  void btnInputDoneClick();
  void deleteFromPlaylist(platform::ui::Button& sender);
  void setEditingToolbar(bool editing);

  // ---- state ----
  bool disableRefresh() const { return disableRefresh_; }
  const std::vector<std::shared_ptr<MediaItem>>& playList() const { return playList_; }
  int curPlaylistIndex() const { return curPlaylistIndex_; }
  bool showSort() const { return showSort_; }
  bool showPlaylist() const { return showPlaylist_; }

  // ---- children, created on first use ----
  VideoListViewController_IP* videoListViewController() const { return videoListViewController_.get(); }
  BrowserChildScreen* wifiViewController() const { return wifiViewController_.get(); }
  BrowserSettingsScreen* settingViewController() const { return settingViewController_.get(); }
  BrowserChildScreen* streamWebViewController() const { return streamWebViewController_.get(); }
  FolderListViewController* folderListViewController() const { return folderListViewController_.get(); }
  FileDetailViewController* fileDetailViewController() const { return fileDetailViewController_.get(); }
  VideoDisplayScreen* videoDisplayViewController() const { return videoDisplayViewController_.get(); }

  // ---- outlets ----
  platform::ui::NavigationItem& navItem() { return navItem_; }
  platform::ui::NavigationBar& customNavBar() { view(); return *customNavBar_; }
  platform::ui::View& contentView() { view(); return *contentView_; }
  platform::ui::Toolbar& toolBar() { view(); return *toolBar_; }
  platform::ui::Label& lbUpdate() { view(); return *lbUpdate_; }
  platform::ui::ActivityIndicatorView& loadingView() { view(); return *loadingView_; }
  platform::ui::Button& btnHome() { view(); return *btnHome_; }
  platform::ui::Button& btnBackOrigin() { view(); return *btnBackOrigin_; }
  platform::ui::Button& btnEditOrigin() { view(); return *btnEditOrigin_; }
  platform::ui::Button& btnSelectOrigin() { view(); return *btnSelectOrigin_; }
  platform::ui::View& sortView() { view(); return *sortView_; }
  platform::ui::Button& sortButton(int sort) { view(); return *sortButtons_.at(sort); }
  platform::ui::View& playlistView() { view(); return *playlistView_; }
  platform::ui::TableView& tbPlaylist() { view(); return *tbPlaylist_; }
  platform::ui::View& inputView() { view(); return *inputBox_.view; }
  platform::ui::TextField& inputBox() { view(); return *inputBox_.field; }
  platform::ui::Button& btnDone() { view(); return *inputBox_.done; }
  const platform::ui::BarButtonItemPtr& btnRefresh() { view(); return btnRefresh_; }
  const platform::ui::BarButtonItemPtr& btnOrder() { view(); return btnOrder_; }
  const platform::ui::BarButtonItemPtr& btnPlaylist() { view(); return btnPlaylist_; }
  const platform::ui::BarButtonItemPtr& btnNewFolder() { view(); return btnNewFolder_; }
  const platform::ui::BarButtonItemPtr& btnAddToPlaylist() { view(); return btnAddToPlaylist_; }
  const platform::ui::BarButtonItemPtr& btnBack() { view(); return btnBack_; }
  const platform::ui::BarButtonItemPtr& btnEdit() { view(); return btnEdit_; }
  const platform::ui::BarButtonItemPtr& btnSelect() { view(); return btnSelect_; }
  const platform::ui::BarButtonItemPtr& btnMove() { view(); return btnMove_; }
  const platform::ui::BarButtonItemPtr& btnDelete() { view(); return btnDelete_; }
  const platform::ui::BarButtonItemPtr& btnReset() { view(); return btnReset_; }

  // ActionSheetDelegate
  void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;
  // The playlist table.
  int numberOfRows(platform::ui::TableView&, int) override;
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;

  void viewWillAppear(bool animated) override;
  bool prefersStatusBarHidden() const override { return true; }
  unsigned supportedInterfaceOrientations() override { return platform::ui::kOrientationMaskAll; }
  void didRotateFromInterfaceOrientation(platform::ui::InterfaceOrientation from) override;

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  void buildSortView(platform::ui::View& root);
  // The playlist holds an entry after the position (the one a playback's end goes on to).
  bool hasNextPlaylistEntry() const;
  void chooseSort(int sort);
  void closePanels();
  void closeInputBox();
  void showUpdateTime();
  void ensureFileList();
  void fillContentArea(platform::ui::View& child);
  // Sizes the content area for the shown child: down to the update line with the toolbar, else
  // to the bottom.
  void fitContentArea();
  void placePlaylistPanel(float view_height);
  template <class Screen>
  void showChild(const std::shared_ptr<Screen>& child, const std::string& title_key,
                 platform::ui::BarButtonItemPtr right);
  // Makes the Wi-Fi and settings children once, and the stream page only when it is to be shown.
  void ensureSideChildren(bool with_stream_page = false);
  FolderListViewController& folderPicker();
  void showSheet(int tag, const std::string& destructive_key);

  int curViewIndex_ = kFileList;
  bool loadFileMode_ = false;
  VideoDisplayScreen* subtitleParent_ = nullptr;  // not owned
  bool disableRefresh_ = false;
  std::vector<std::shared_ptr<MediaItem>> playList_;
  int curPlaylistIndex_ = 0;
  bool showSort_ = false;
  bool showPlaylist_ = false;

  std::shared_ptr<VideoListViewController_IP> videoListViewController_;
  std::shared_ptr<BrowserChildScreen> wifiViewController_;
  std::shared_ptr<BrowserSettingsScreen> settingViewController_;
  std::shared_ptr<BrowserChildScreen> streamWebViewController_;
  std::shared_ptr<FolderListViewController> folderListViewController_;
  std::shared_ptr<FileDetailViewController> fileDetailViewController_;
  std::shared_ptr<VideoDisplayScreen> videoDisplayViewController_;
  std::shared_ptr<platform::ui::ActionSheet> sheet_;

  platform::ui::NavigationItem navItem_;
  std::shared_ptr<platform::ui::NavigationBar> customNavBar_;
  std::shared_ptr<platform::ui::ImageView> background_;
  std::shared_ptr<platform::ui::View> contentView_;
  std::shared_ptr<platform::ui::Toolbar> toolBar_;
  std::shared_ptr<platform::ui::Label> lbUpdate_;
  std::shared_ptr<platform::ui::ActivityIndicatorView> loadingView_;
  std::shared_ptr<platform::ui::Button> btnHome_;
  std::shared_ptr<platform::ui::View> sortView_;
  std::vector<std::shared_ptr<platform::ui::Button>> sortButtons_;
  std::shared_ptr<platform::ui::Label> lbSort_;
  std::shared_ptr<platform::ui::View> playlistView_;
  std::shared_ptr<platform::ui::Label> lbPlaylist_;
  std::shared_ptr<platform::ui::TableView> tbPlaylist_;
  EntryBox inputBox_;  // inputView with inputTitle, inputBox and btnDone
  std::shared_ptr<platform::ui::Button> btnBackOrigin_, btnEditOrigin_, btnSelectOrigin_, btnMoveOrigin_,
      btnDeleteOrigin_, btnResetOrigin_;
  platform::ui::BarButtonItemPtr btnRefresh_, btnOrder_, btnPlaylist_, btnNewFolder_, btnAddToPlaylist_, btnBack_,
      btnEdit_, btnSelect_, btnMove_, btnDelete_, btnReset_;
};

}  // namespace velk
