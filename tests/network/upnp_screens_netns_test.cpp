// The UPnP browser inside a private network namespace with real SSDP multicast on loopback: a real
// minidlna browsed down to its clip and played (and resumed) through a fake player screen, the
// search the device list sends, and fake renderers announced over multicast whose events follow
// the chosen renderer. Each test re-runs this binary under `unshare -n` and is skipped where the
// namespace is refused or minidlna is missing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "network/upnp_fake_device.h"
#include "network/upnp_scene.h"
#include "platform/net/http_client.h"
#include "platform/net/upnp_netns.h"

namespace velk::test {
namespace {

namespace net = platform::net;
using namespace platform::ui;

net::ControlPointOptions loopbackOptions() {
  net::ControlPointOptions options;
  options.multicast_if = "127.0.0.1";
  options.event_address = "127.0.0.1";
  return options;
}

// A UDP socket on port 1900 in the SSDP group on loopback, beside the control point's listener.
class SsdpSocket {
 public:
  SsdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(1900);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
    ip_mreq group{};
    inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = bound_ && setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0;
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = bound_ && setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo) == 0;
    timeval wait{0, 200 * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  }
  ~SsdpSocket() { close(fd_); }
  bool bound() const { return bound_; }

  void send(const std::string& datagram) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
  }
  // The next datagram starting with prefix, or "" after the bound.
  std::string receive(const std::string& prefix, int64_t timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buf[65536];
    while (std::chrono::steady_clock::now() < end) {
      const ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n > 0 && std::string(buf, size_t(n)).rfind(prefix, 0) == 0) return std::string(buf, size_t(n));
    }
    return {};
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

class UpnpScreensNetns : public ::testing::Test {
 protected:
  // Made inside the namespace only (the outer run starts nothing).
  std::unique_ptr<UpnpScene> scene;
  void makeScene() {
    scene = std::make_unique<UpnpScene>(loopbackOptions());
    ASSERT_TRUE(scene->started);
  }
};

TEST_F(UpnpScreensNetns, BrowsesMinidlnaToItsClipAndResumesIt) {
  IN_NETNS();
  MiniDlna server;
  ASSERT_TRUE(server.generated());
  SsdpSocket ssdp;
  ASSERT_TRUE(ssdp.bound());
  server.start();
  makeScene();
  UpnpScene& s = *scene;
  UpnpViewController& upnp = s.open();

  // The device list searches once, with the user agent it set.
  const std::string search = ssdp.receive("M-SEARCH", 5000);
  EXPECT_NE(search.find("\r\nUSER-AGENT: OSX UPnP/1.1 VelkPlayer/1.0\r\n"), std::string::npos) << search;
  EXPECT_NE(search.find("\r\nST: ssdp:all\r\n"), std::string::npos) << search;
  EXPECT_NE(search.find("\r\nMX: 3\r\n"), std::string::npos) << search;

  // minidlna may still be starting when the first search goes out: search again, within a bound.
  TableView& devices = upnp.rootController().menuView();
  for (int attempt = 0; attempt < 10 && s.rowNamed(devices, "TestServer") < 0; ++attempt) {
    s.h.loop().runUntil([&] { return devices.numberOfRows(0) > 0; }, 3000);
    if (s.rowNamed(devices, "TestServer") < 0) s.point.search();
  }
  FolderViewController* root = s.tapInto(upnp, devices, "TestServer");
  ASSERT_NE(root, nullptr) << s.h.describe();
  EXPECT_EQ(root->title(), "root");
  ASSERT_FALSE(root->playList().empty());
  for (const auto& child : root->playList()) EXPECT_TRUE(child.container) << child.title;

  // The scan runs in the background: go back and open the folder again until "Clips" shows.
  FolderViewController* folders = nullptr;
  for (int attempt = 0; attempt < 40; ++attempt) {
    folders = s.tapInto(upnp, root->tableView(), "Browse Folders");
    ASSERT_NE(folders, nullptr);
    if (s.rowNamed(folders->tableView(), "Clips") >= 0) break;
    upnp.navController().popViewController(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  FolderViewController* clips = s.tapInto(upnp, folders->tableView(), "Clips");
  ASSERT_NE(clips, nullptr);
  const int row = s.rowNamed(clips->tableView(), "clip");
  ASSERT_GE(row, 0) << ::testing::PrintToString(UpnpScene::titles(*clips));
  ASSERT_TRUE(s.h.tapRow(clips->tableView(), IndexPath{0, row}));
  ASSERT_EQ(s.player->records.size(), 1u);
  const std::string url = s.player->records[0]->mediaPath();
  EXPECT_EQ(url, clips->playList()[size_t(row)].uri);
  net::HttpRequest get;
  get.url = url;
  const net::HttpResponse res = net::httpRequest(get, 10000, 16 << 20);
  ASSERT_TRUE(res.ok) << res.error;
  EXPECT_EQ(res.body, readFile(server.clip().string()));

  s.player->records[0]->setTotalTime(60);
  s.player->records[0]->setCurrentTime(17);
  s.player->delegate->playEnded(false);
  ASSERT_TRUE(s.h.tapRow(clips->tableView(), IndexPath{0, row}));
  ASSERT_EQ(s.player->records.size(), 2u);
  EXPECT_EQ(s.player->records[1]->currentTime(), 17);
}

TEST_F(UpnpScreensNetns, RendererEventsFollowTheChosenRenderer) {
  IN_NETNS();
  SsdpSocket ssdp;
  ASSERT_TRUE(ssdp.bound());
  FakeUpnpDevice first(net::kMediaRendererType, "First", "uuid:first-1");
  FakeUpnpDevice second(net::kMediaRendererType, "Second", "uuid:second-1");
  makeScene();
  UpnpScene& s = *scene;
  UpnpViewController& upnp = s.open();
  TableView& devices = upnp.rootController().menuView();
  for (int attempt = 0; attempt < 10 && devices.numberOfRows(0) < 2; ++attempt) {
    ssdp.send(first.aliveNotify());
    ssdp.send(second.aliveNotify());
    s.waitForRows(devices, 2, 1000);
  }
  ASSERT_EQ(devices.numberOfRows(0), 2);

  ASSERT_TRUE(s.h.tapRow(devices, IndexPath{0, s.rowNamed(devices, "First")}));
  EXPECT_EQ(stoppedLinesLogged([&] { EXPECT_EQ(first.sendTransportState("STOPPED"), 200); }), 1);

  ASSERT_TRUE(s.h.tapRow(devices, IndexPath{0, s.rowNamed(devices, "Second")}));
  EXPECT_EQ(stoppedLinesLogged([&] { EXPECT_EQ(first.sendTransportState("STOPPED"), 200); }), 0);
  EXPECT_EQ(stoppedLinesLogged([&] { EXPECT_EQ(second.sendTransportState("STOPPED"), 200); }), 1);
}

}  // namespace
}  // namespace velk::test
