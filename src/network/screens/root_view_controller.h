// The UPnP device list: every root device the control point has described, in its order. A media
// server opens its root container; a media renderer becomes PlayBack's renderer and its name shows
// in the toolbar; other devices do nothing.
//
// The control point tells of list changes twice: on its description thread (logged only) and on
// the main thread with a copy of the list, which this screen keeps as mDevices and shows; so
// scrolling and selection read a list that changes only on the main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/net/control_point.h"
#include "platform/ui/bar_button_item.h"
#include "network/screens/upnp_table_view_controller.h"

namespace velk {

class UpnpViewController;

class RootViewController : public UpnpTableViewController, public platform::net::DeviceListObserver {
 public:
  static constexpr const char* kCellIdentifier = "Cell";
  // The product token of the search user agent.
  static constexpr const char* kSearchProduct = "VelkPlayer/1.0";

  RootViewController();
  // Stops observing the control point.
  ~RootViewController() override;

  void setParentController(UpnpViewController* parent) { parentController_ = parent; }  // not owned
  void goBack();

  // DeviceListObserver
  void deviceListWillUpdate(size_t count) override;
  void deviceListUpdated(const platform::net::DeviceList& devices) override;

  // TableViewDataSource / TableViewDelegate
  int numberOfRows(platform::ui::TableView&, int) override { return int(mDevices.size()); }
  platform::ui::TableViewCellPtr cellForRow(platform::ui::TableView& table,
                                            const platform::ui::IndexPath& ip) override;
  void didSelectRow(platform::ui::TableView& table, const platform::ui::IndexPath& ip) override;


  platform::ui::TableView& menuView() { return tableView(); }
  const platform::net::DeviceList& devices() const { return mDevices; }
  platform::ui::BarButtonItem* backBtn() const { return backBtn_.get(); }

 protected:
  void viewDidLoad() override;

 private:
  platform::net::DeviceList mDevices;  // main thread only
  platform::ui::BarButtonItemPtr backBtn_;
  UpnpViewController* parentController_ = nullptr;  // not owned
  platform::net::ControlPoint* observed_ = nullptr;  // the control point observed, not owned
};

}  // namespace velk
