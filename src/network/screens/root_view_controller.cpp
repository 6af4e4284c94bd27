#include "network/screens/root_view_controller.h"

#include "library/screen_parts.h"
#include "network/screens/folder_view_controller.h"
#include "network/screens/playback.h"
#include "network/screens/upnp_control_point.h"
#include "network/screens/upnp_view_controller.h"
#include "platform/core/log.h"
#include "platform/fs/entry_names.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"

namespace velk {

using namespace platform::ui;
namespace net = platform::net;

RootViewController::RootViewController() = default;

RootViewController::~RootViewController() {
  if (observed_) observed_->removeObserver(this);
}

void RootViewController::viewDidLoad() {
  net::ControlPoint& point = upnpControlPoint();
  mDevices = point.rootDevices();
  point.addObserver(this);
  observed_ = &point;
  point.setSearchUserAgent(kSearchProduct, "OSX");
  point.search();

  setTitle("upnp");
  // White names need a see-through table and cells: the app's background shows behind them.
  tableView().setBackgroundColor(Color::clear());
  tableView().setOpaque(false);
  installTitleLabel();

  auto button = makeBackButton(EdgeInsets{0, 10, 0, 2}, [this] { goBack(); });
  button->setIdentifier("backBtn");
  backBtn_ = BarButtonItem::withCustomView(button);
  navigationItem().setLeftBarButtonItem(backBtn_);
}

void RootViewController::goBack() {
  if (parentController_) parentController_->returnToMenuView();
}

void RootViewController::deviceListWillUpdate(size_t count) { logf("upnp: device list will change (%zu)", count); }

void RootViewController::deviceListUpdated(const net::DeviceList& devices) {
  logf("upnp: device list changed (%zu)", devices.size());
  mDevices = devices;
  if (isViewLoaded()) tableView().reloadData();
}

TableViewCellPtr RootViewController::cellForRow(TableView& table, const IndexPath& ip) {
  TableViewCellPtr cell = table.dequeueReusableCell(kCellIdentifier);
  if (!cell) cell = std::make_shared<TableViewCell>(CellStyle::Default, kCellIdentifier);
  if (ip.row < 0 || size_t(ip.row) >= mDevices.size()) return cell;
  const net::UpnpDevice& device = *mDevices[size_t(ip.row)];
  cell->setBackgroundColor(Color::clear());
  cell->textLabel().setText(platform::fs::printableEntryName(device.friendlyName()));
  cell->textLabel().setTextColor(Color::whiteColor());
  cell->setAccessoryType(device.deviceType() == net::kMediaServerType ? CellAccessoryType::DisclosureIndicator
                                                                       : CellAccessoryType::None);
  return cell;
}

void RootViewController::didSelectRow(TableView&, const IndexPath& ip) {
  if (ip.row < 0 || size_t(ip.row) >= mDevices.size()) return;
  const auto device = mDevices[size_t(ip.row)];
  if (device->deviceType() == net::kMediaServerType) {
    auto folder = std::make_shared<FolderViewController>(device, "root", "0");
    if (NavigationController* nav = navigationController()) nav->pushViewController(folder, true);
    PlayBack::GetInstance().setServer(device);
  } else if (device->deviceType() == net::kMediaRendererType) {
    if (titleLabel()) titleLabel()->setText(platform::fs::printableEntryName(device->friendlyName()));
    PlayBack::GetInstance().setRenderer(device);
  }
}



}  // namespace velk
