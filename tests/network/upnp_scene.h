// The UPnP browser as a person reaches it: a Wi-Fi screen on the browser's navigation controller
// in a UI harness, a media home with a media library behind a test hub, a control point of the
// test's own installed for the screens, and a fake player screen that keeps the records it gets.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data_helper.h"
#include "library/browser_screens.h"
#include "library/library_test_hub.h"
#include "library/media_item.h"
#include "network/screens/folder_view_controller.h"
#include "network/screens/playback.h"
#include "network/screens/root_view_controller.h"
#include "network/screens/upnp_control_point.h"
#include "network/screens/upnp_view_controller.h"
#include "network/screens/wifi_view_controller.h"
#include "platform/core/log.h"
#include "platform/net/control_point.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/testing/harness.h"
#include "support/paths.h"

namespace velk::test {

struct FakePlayer : VideoDisplayScreen {
  VideoDisplayDelegate* delegate = nullptr;
  std::vector<std::shared_ptr<MediaItem>> records;
  void setVideoDelegate(VideoDisplayDelegate* d) override { delegate = d; }
  void StartPlayvideoUsingTimer(const std::shared_ptr<MediaItem>& item) override { records.push_back(item); }
  void StartPlayStreamVideo(const std::shared_ptr<ResourceObject>&) override {}
  void setExternalSubtitle(const std::string&) override {}
  void loadSubtitleFileFinished() override {}
};

class UpnpScene {
 public:
  explicit UpnpScene(const platform::net::ControlPointOptions& options) : point(options, &h.loop()) {
    setLogEnabled(false);
    std::filesystem::create_directories(root.host(DataHelper::getHomeDirectory()));
    started = point.start();
    setUpnpControlPoint(&point);
    BrowserScreenFactory factory;
    factory.makePlayer = [this] {
      ++playersMade;
      return player;
    };
    setBrowserScreenFactory(factory);
    wifi = std::make_shared<WifiViewController>();
    wifi->setHttpPort(0);
    wifi->setFtpPort(0);
    browserNav = std::make_shared<platform::ui::NavigationController>(wifi);
    h.show(browserNav);
    h.window().layoutIfNeeded();
  }
  ~UpnpScene() {
    PlayBack::GetInstance().setRenderer(nullptr);
    PlayBack::GetInstance().setServer(nullptr);
    h.window().setRootViewController(nullptr);
    browserNav.reset();
    wifi.reset();
    setBrowserScreenFactory({});
    setUpnpControlPoint(nullptr);
    point.stop();
    setLogEnabled(true);
  }
  UpnpScene(const UpnpScene&) = delete;
  UpnpScene& operator=(const UpnpScene&) = delete;

  // Taps the Wi-Fi screen's UPNP row; the device list is then on top.
  UpnpViewController& open() {
    EXPECT_TRUE(h.tapRow(wifi->tblWifi(), platform::ui::IndexPath{1, 0})) << h.describe();
    UpnpViewController* upnp = wifi->upnpViewController();
    EXPECT_NE(upnp, nullptr);
    return *upnp;
  }
  bool waitForRows(platform::ui::TableView& table, int rows, int64_t timeout_ms = 20000) {
    return h.loop().runUntil([&] { return table.numberOfRows(0) == rows; }, timeout_ms);
  }
  // The row of the table whose cell shows that text, -1 when none does.
  int rowNamed(platform::ui::TableView& table, const std::string& text) {
    for (int row = 0; row < table.numberOfRows(0); ++row) {
      platform::ui::TableViewCell* cell = h.cellAt(table, platform::ui::IndexPath{0, row});
      if (cell && cell->textLabel().text() == text) return row;
    }
    return -1;
  }
  // Taps the row showing that text and returns the folder screen on top afterwards, once its
  // browse has ended (unless wait_for_browse is false).
  FolderViewController* tapInto(UpnpViewController& upnp, platform::ui::TableView& table, const std::string& text,
                                bool wait_for_browse = true) {
    const int row = rowNamed(table, text);
    if (row < 0 || !h.tapRow(table, platform::ui::IndexPath{0, row})) return nullptr;
    auto* folder = dynamic_cast<FolderViewController*>(upnp.navController().topViewController());
    if (folder && wait_for_browse && !h.loop().runUntil([&] { return !folder->browsing(); }, 60000)) return nullptr;
    return folder;
  }
  static std::vector<std::string> titles(const FolderViewController& folder) {
    std::vector<std::string> out;
    for (const auto& child : folder.playList()) out.push_back(child.title);
    return out;
  }

  ScopedDeviceRoot root;
  TestHub hub;
  platform::ui::testing::UiHarness h;
  platform::net::ControlPoint point;
  bool started = false;
  std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
  int playersMade = 0;
  std::shared_ptr<WifiViewController> wifi;
  std::shared_ptr<platform::ui::NavigationController> browserNav;
};

// Counts the occurrences of needle in text.
inline int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

inline constexpr const char* kStoppedLine = "Event: 'STOPPED', Play next track of playlist.";

// How many STOPPED lines were logged while `events` ran.
inline int stoppedLinesLogged(const std::function<void()>& events) {
  setLogEnabled(true);
  ::testing::internal::CaptureStderr();
  events();
  const std::string log = ::testing::internal::GetCapturedStderr();
  setLogEnabled(false);
  return countOf(log, kStoppedLine);
}

}  // namespace velk::test
