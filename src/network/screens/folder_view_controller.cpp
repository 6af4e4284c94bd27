#include "network/screens/folder_view_controller.h"

#include "app/data_helper.h"
#include "network/screens/stream_player_host.h"
#include "network/screens/upnp_control_point.h"
#include "platform/core/log.h"
#include "platform/fs/entry_names.h"
#include "platform/ui/application.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/string_table.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

using namespace platform::ui;
namespace net = platform::net;

FolderViewController::FolderViewController(std::shared_ptr<const net::UpnpDevice> device, std::string title,
                                           std::string root_id)
    : m_device(std::move(device)), m_title(std::move(title)), m_rootId(std::move(root_id)) {}

FolderViewController::~FolderViewController() {
  // Cancelled on the main thread: its outcome is never delivered to this screen.
  if (browse_) browse_->cancel();
  if (videoDisplayViewController_) videoDisplayViewController_->setVideoDelegate(nullptr);
}

void FolderViewController::viewDidLoad() {
  m_playList.clear();
  tableView().setBackgroundColor(Color::clear());
  tableView().setOpaque(false);
  tableView().setSeparatorStyle(SeparatorStyle::None);
  installTitleLabel();
  setTitle(platform::fs::printableEntryName(m_title));
  if (!m_device) return;
  loadingView_->setIdentifier("loadingView");
  loadingView_->startAnimating();
  navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(loadingView_));
  browse_ = upnpControlPoint().browseChildrenLater(
      m_device, m_rootId,
      [this, alive = weakSelf()](std::vector<net::DidlObject> objects) {
        if (!alive.expired()) pageCame(std::move(objects));
      },
      [this, alive = weakSelf()](const net::BrowseResult& browsed) {
        if (!alive.expired()) browseEnded(browsed);
      });
}

void FolderViewController::pageCame(std::vector<net::DidlObject> objects) {
  m_playList.insert(m_playList.end(), std::make_move_iterator(objects.begin()),
                    std::make_move_iterator(objects.end()));
  tableView().reloadData();
}

void FolderViewController::browseEnded(const net::BrowseResult& browsed) {
  browse_.reset();
  loadingView_->stopAnimating();
  navigationItem().setRightBarButtonItem(nullptr);
  browseFailure_ = browsed.failure;
  if (!browsed.ok()) showBrowseFailure(browsed);
}

void FolderViewController::showBrowseFailure(const net::BrowseResult& browsed) {
  std::string message;
  switch (browsed.failure) {
    case net::BrowseFailure::NoAnswer:
      message = localizedString("TxtUpnpNoAnswer");
      break;
    case net::BrowseFailure::ServerError:
      message = localizedString("TxtUpnpServerError");
      // The server's own words for it, when it gave some.
      if (!browsed.server_error.empty()) message += "\n" + browsed.server_error;
      break;
    case net::BrowseFailure::BadAnswer:
    case net::BrowseFailure::None:
      message = localizedString("TxtUpnpBadAnswer");
      break;
  }
  failureAlert_ = std::make_shared<AlertView>(localizedString("TxtUpnpFolderFailed"), message, nullptr,
                                              localizedString("BtnOK"));
  failureAlert_->show();
}

TableViewCellPtr FolderViewController::cellForRow(TableView& table, const IndexPath& ip) {
  TableViewCellPtr cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
  if (ip.row < 0 || size_t(ip.row) >= m_playList.size()) return cell;
  const net::DidlObject& child = m_playList[size_t(ip.row)];
  cell->setBackgroundColor(Color::clear());
  cell->textLabel().setText(platform::fs::printableEntryName(child.title));
  cell->textLabel().setTextColor(Color::whiteColor());
  cell->setAccessoryType(child.container ? CellAccessoryType::DisclosureIndicator : CellAccessoryType::None);
  return cell;
}

void FolderViewController::didSelectRow(TableView&, const IndexPath& ip) {
  if (ip.row < 0 || size_t(ip.row) >= m_playList.size()) return;
  const net::DidlObject child = m_playList[size_t(ip.row)];
  if (child.container) {
    auto next = std::make_shared<FolderViewController>(m_device, child.title, child.id);
    if (NavigationController* nav = navigationController()) nav->pushViewController(next, true);
    return;
  }
  playItem(child);
}

void FolderViewController::playItem(const net::DidlObject& item) {
  for (const auto& r : item.resources)
    logf("upnp: resource %s (%s, size %s, duration %s, bit rate %s, channels %s)", r.uri.c_str(),
         r.protocolInfo.c_str(), r.size.c_str(), r.duration.c_str(), r.bitrate.c_str(), r.nrAudioChannels.c_str());
  if (item.uri.empty()) {
    // A record for "" would be a file at no path: nothing to play.
    logf("upnp: item \"%s\" has no resource to play", item.title.c_str());
    return;
  }
  if (refusePeerAddress(item.uri, failureAlert_)) return;
  if (!videoDisplayViewController_) {
    const auto& factory = browserScreenFactory();
    if (factory.makePlayer) videoDisplayViewController_ = factory.makePlayer();
    if (!videoDisplayViewController_) {
      logf("upnp: no player screen in this build; \"%s\" not played", item.uri.c_str());
      return;
    }
    videoDisplayViewController_->setVideoDelegate(this);
  }
  std::shared_ptr<MediaItem> record = DataHelper::getTmpMediaItemWithPath(item.uri);
  Application& app = Application::shared();
  app.setStatusBarHidden(true, false);
  app.setStatusBarStyle(kStatusBarStyleBlackOpaque);
  if (NavigationController* nav = navigationController()) nav->presentViewController(videoDisplayViewController_, false);
  videoDisplayViewController_->StartPlayvideoUsingTimer(record);
}

void FolderViewController::playEnded(bool) {
  resetBarHeight();
  if (auto row = tableView().indexPathForSelectedRow()) tableView().deselectRow(*row, false);
  // The record of the item just played is among those saved: its position is stored under its URL.
  DataHelper::saveAllMedia();
  if (videoDisplayViewController_ && videoDisplayViewController_->presentingViewController())
    videoDisplayViewController_->dismissViewController(false);
}



}  // namespace velk
