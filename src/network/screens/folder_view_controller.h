// One ContentDirectory container of a media server: browsed once when the view loads, page by
// page on a browse thread of the control point (the main loop goes on meanwhile), one row per
// child, each page's rows shown as the page comes. While a page is awaited the loading symbol
// spins at the right of the navigation bar. Leaving the screen (its end) cancels a browse still
// under way. A browse that fails says why in an alert (the server did not answer, reported an
// error, or sent an answer that could not be read), so that it never passes for an empty or a
// whole folder; the rows of the pages that came before stay. A container opens the next level; an
// item plays in the player screen through a media record made for its URL, whose position is
// saved when the playback ends. Coming back to this screen clears the row chosen before.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "library/browser_screens.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/alert_view.h"
#include "platform/net/control_point.h"
#include "network/screens/upnp_table_view_controller.h"

namespace velk {

class FolderViewController : public UpnpTableViewController, public VideoDisplayDelegate {
 public:
  static constexpr const char* kCellIdentifier = "Cell";

  FolderViewController(std::shared_ptr<const platform::net::UpnpDevice> device, std::string title,
                       std::string root_id);
  ~FolderViewController() override;

  // VideoDisplayDelegate: saves every media record and dismisses the player screen.
  void playEnded(bool reachedEnd) override;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::ui::TableView&, int) override { return int(m_playList.size()); }
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table,
                                            const platform::ui::IndexPath& ip) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;


  const std::string& rootId() const { return m_rootId; }
  const std::vector<platform::net::DidlObject>& playList() const { return m_playList; }
  // The browse of this container is under way.
  bool browsing() const { return browse_ != nullptr; }
  // The loading symbol, spinning while browsing.
  const platform::ui::ActivityIndicatorView& loadingView() const { return *loadingView_; }
  // How the browse of this container ended (None: it succeeded, rows or not, or is under way).
  platform::net::BrowseFailure browseFailure() const { return browseFailure_; }
  // The alert that told of a failed browse; null after a successful one.
  platform::ui::AlertView* failureAlert() const { return failureAlert_.get(); }
  // Null until an item was played.
  VideoDisplayScreen* videoDisplayViewController() const { return videoDisplayViewController_.get(); }

 protected:
  void viewDidLoad() override;

 private:
  void playItem(const platform::net::DidlObject& item);
  void pageCame(std::vector<platform::net::DidlObject> objects);
  void browseEnded(const platform::net::BrowseResult& browsed);
  void showBrowseFailure(const platform::net::BrowseResult& browsed);

  const std::shared_ptr<const platform::net::UpnpDevice> m_device;
  const std::string m_title;
  const std::string m_rootId;
  std::vector<platform::net::DidlObject> m_playList;
  std::shared_ptr<platform::net::BrowseTicket> browse_;  // the browse under way, null once it ended
  std::shared_ptr<platform::ui::ActivityIndicatorView> loadingView_ =
      std::make_shared<platform::ui::ActivityIndicatorView>(platform::ui::ActivityIndicatorStyle::White);
  platform::net::BrowseFailure browseFailure_ = platform::net::BrowseFailure::None;
  std::shared_ptr<platform::ui::AlertView> failureAlert_;
  std::shared_ptr<VideoDisplayScreen> videoDisplayViewController_;  // made on first use, kept
};

}  // namespace velk
