// The file list shown in the browser's content area: the folder the media library listed last,
// folders first. A tap opens a folder (asking for its password when it has one) or hands a file
// to the owner for playing; a swipe deletes a file or an unprotected folder from disk; in check
// mode a row's detail button opens its details. After every listing the browser learns the text
// of its back button.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "library/j_list_view_controller.h"
#include "library/media_factory.h"
#include "library/video_controller_delegate.h"
#include "platform/ui/alert_view.h"

namespace velk {

class MediaItem;

// What the file list tells the browser.
class VideoListParent {
 public:
  virtual ~VideoListParent() = default;
  virtual void updateBackBtnText(const std::string& text) = 0;
  virtual void stopLoading() = 0;
  virtual void showDetailForItem(const std::shared_ptr<MediaItem>& item) = 0;
};

class VideoListViewController_IP : public JListViewController,
                                   public MediaFactoryDelegate,
                                   public platform::ui::AlertViewDelegate {
 public:
  static constexpr int kCellHeight = 52;

  // The row last tapped in any file list (process-wide).
  static int preIndex();

  // Stops being the media library's update receiver.
  ~VideoListViewController_IP() override;

  VideoControllerDelegate* videoControllerDelegate() const { return videoControllerDelegate_; }
  void setVideoControllerDelegate(VideoControllerDelegate* d) { videoControllerDelegate_ = d; }
  VideoListParent* parentDel() const { return parentDel_; }
  void setParentDel(VideoListParent* p) { parentDel_ = p; }

  void initData() override;
  void MediaDataUpdated() override;
  // Lists a folder (the media home when none is given).
  void reloadMediaDataWithDirectory(const std::optional<std::string>& directory);
  void listDidSelectAtIndex(int row) override;
  // Hands the next playable file after the one played last (wrapping to the top) to the owner.
  void playNextVideo();
  void togglePrivate(platform::ui::Button& sender) override;
  void showConfirmMessage(const std::string& message);
  // The view's origin becomes (0, 0).
  void doPosition();

  const std::shared_ptr<MediaItem>& curItem() const { return curItem_; }
  int curPlayIndex() const { return curPlayIndex_; }
  platform::ui::AlertView* passwordAlert() const { return passwordAlert_.get(); }
  platform::ui::AlertView* confirmAlert() const { return confirmAlert_.get(); }

  // Swipe to delete.
  bool canEditRow(platform::ui::TableView&, const platform::ui::IndexPath&) override { return true; }
  void commitEditingStyle(platform::ui::TableView& table, platform::ui::CellEditingStyle style,
                          const platform::ui::IndexPath& ip) override;
  void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
  bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation o) override;

 private:
  void showPasswordPrompt(const std::string& title);

  VideoControllerDelegate* videoControllerDelegate_ = nullptr;  // not owned
  VideoListParent* parentDel_ = nullptr;                        // not owned
  std::shared_ptr<MediaItem> curItem_;
  int curPlayIndex_ = 0;
  bool isEnter_ = false;
  std::shared_ptr<platform::ui::AlertView> passwordAlert_;
  std::shared_ptr<platform::ui::AlertView> confirmAlert_;
};

// The back-button text after listing a folder: "BtnBack" for "/", else the name of the
// listed folder's parent.
std::string backTextForListedFolder(const std::string& current_path);

}  // namespace velk
