// The favourite-streams screen: the list of favourite streams under a bar with a back and an
// edit button; in edit mode rows are marked and the toolbar's delete button removes the marked
// favourites after a confirmation. A row plays in the screen's own player screen.
#pragma once

#include <memory>

#include "library/browser_screens.h"
#include "library/video_controller_delegate.h"
#include "network/screens/stream_player_host.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_item.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/view_controller.h"

namespace velk {

class StreamFavListViewController;

class StreamFavController : public platform::ui::ViewController,
                            public VideoControllerDelegate,
                            public VideoDisplayDelegate,
                            public platform::ui::ActionSheetDelegate {
 public:
  StreamFavController();
  ~StreamFavController() override;

  void switchEditMode();
  void btnDeleteClick();
  void setEditingToolbar(bool editing);
  void btnBackClick();

  // ActionSheetDelegate: index 0 deletes the marked favourites.
  void actionSheetClickedButtonAtIndex(platform::ui::ActionSheet& sheet, int index) override;

  // VideoControllerDelegate
  void startPlayMedia(const std::shared_ptr<MediaItem>&) override {}
  void startPlayStreamMedia(const std::shared_ptr<ResourceObject>& entry) override;
  // VideoDisplayDelegate: the player screen is dismissed.
  void playEnded(bool reachedEnd) override;

  bool prefersStatusBarHidden() const override { return true; }
  unsigned supportedInterfaceOrientations() override { return platform::ui::kOrientationMaskAll; }

  // Outlets (the view is loaded first when needed).
  StreamFavListViewController& favListController();
  platform::ui::Toolbar& toolBar();
  platform::ui::Button& btnBackOrigin();
  platform::ui::Button& btnEditOrigin();
  platform::ui::Button& btnDeleteOrigin();
  platform::ui::ActionSheet* deleteSheet() const { return sheet_.get(); }
  VideoDisplayScreen* videoDisplayViewController() const { return player_.screen(); }

 protected:
  void loadView() override;
  void viewDidLoad() override;

 private:
  std::shared_ptr<platform::ui::NavigationBar> customNavBar_;
  // The page's own bar item (the navigation controller's bar, hidden, shows navigationItem()).
  platform::ui::NavigationItem navItem_;
  std::shared_ptr<platform::ui::View> contentView_;
  std::shared_ptr<platform::ui::Toolbar> toolBar_;
  platform::ui::BarButtonItemPtr btnBack_, btnEdit_, btnDelete_;
  std::shared_ptr<platform::ui::Button> btnBackOrigin_, btnEditOrigin_, btnDeleteOrigin_;
  std::shared_ptr<StreamFavListViewController> favListController_;
  std::shared_ptr<platform::ui::ActionSheet> sheet_;
  StreamPlayerHost player_{this};
};

}  // namespace velk
