// The control point against a real minidlna and real SSDP multicast, on the loopback interface of
// a private network namespace. Each test re-runs this binary under `unshare -n` (with only itself
// selected) and is skipped where the namespace is refused or minidlna is missing.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/runloop.h"
#include "platform/net/control_point.h"
#include "platform/net/http_client.h"
#include "platform/net/upnp_xml.h"
#include "support/command.h"
#include "support/loopback_servers.h"
#include "support/paths.h"

namespace velk::platform::net {
namespace {

namespace fs = std::filesystem;

bool insideNamespace() { return std::getenv("VELK_IN_NETNS") != nullptr; }

// Outside: re-runs the current test in a new network namespace and reports its outcome.
// Inside: brings lo up and returns true so the test body runs.
bool enterNamespace(std::string& skip_reason) {
  if (insideNamespace()) {
    if (std::system("ip link set lo up") != 0) {
      ADD_FAILURE() << "ip link set lo up failed";
      return false;
    }
    return true;
  }
  if (std::system("command -v minidlnad >/dev/null 2>&1") != 0) {
    skip_reason = "minidlnad is not installed";
    return false;
  }
  if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
    skip_reason = "unshare -n is refused here (needs root or user namespaces)";
    return false;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string cmd = "VELK_IN_NETNS=1 unshare -n " + fs::read_symlink("/proc/self/exe").string() +
                          " --gtest_filter=" + info->test_suite_name() + "." + info->name() + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pipe ? pclose(pipe) : -1;
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << "did not pass inside the namespace:\n" << out;
  return false;
}

#define IN_NETNS()                                  \
  do {                                              \
    std::string skip_reason;                        \
    if (!enterNamespace(skip_reason)) {             \
      if (!skip_reason.empty()) GTEST_SKIP() << skip_reason; \
      return;                                       \
    }                                               \
  } while (0)

// A port nobody listens on: the system's choice for a listener that is closed again at once.
uint16_t freePort() {
  const test::LoopbackListener listener;
  return uint16_t(listener.port());
}

// minidlna with its own config, database and a media folder holding one generated clip.
class MiniDlna {
 public:
  MiniDlna() : dir_(tmp_.path()) {
    fs::create_directories(dir_ / "media" / "Clips");
    fs::create_directories(dir_ / "db");
    clip_ = dir_ / "media" / "Clips" / "clip.mp4";
    const std::string ff = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=160x120:rate=10:duration=1 "
                           "-c:v libx264 -pix_fmt yuv420p -bitexact " + clip_.string();
    generated_ = std::system(ff.c_str()) == 0;
    port_ = freePort();
    std::ofstream(dir_ / "minidlna.conf") << "port=" << port_ << "\nnetwork_interface=lo\nmedia_dir=V,"
                                          << (dir_ / "media").string() << "\ndb_dir=" << (dir_ / "db").string()
                                          << "\nlog_dir=" << dir_.string()
                                          << "\nfriendly_name=TestServer\ninotify=no\nnotify_interval=10\n";
  }
  ~MiniDlna() { stop(); }
  bool generated() const { return generated_; }
  const fs::path& clip() const { return clip_; }

  void start() {
    pid_ = fork();
    if (pid_ == 0) {
      const std::string conf = (dir_ / "minidlna.conf").string();
      const std::string pidfile = (dir_ / "minidlna.pid").string();
      execlp("minidlnad", "minidlnad", "-f", conf.c_str(), "-P", pidfile.c_str(), "-S", nullptr);
      _exit(127);
    }
  }
  // SIGTERM: minidlna says ssdp:byebye on its way out.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  test::TempDir tmp_;
  fs::path dir_;
  fs::path clip_;
  bool generated_ = false;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

ControlPointOptions loopbackOptions() {
  ControlPointOptions options;
  options.multicast_if = "127.0.0.1";
  options.event_address = "127.0.0.1";
  return options;
}

std::shared_ptr<const UpnpDevice> findServer(const ControlPoint& point, const std::string& name) {
  for (const auto& d : point.rootDevices())
    if (d->deviceType() == kMediaServerType && d->friendlyName() == name) return d;
  return nullptr;
}

std::vector<DidlObject> browseChildren(const ControlPoint& point, const UpnpDevice& device, const std::string& id) {
  std::vector<DidlObject> children;
  const std::string result = point.browse(device, id, "BrowseDirectChildren", "*", "0", "0", "+dc:title");
  if (!result.empty()) parseDidlLite(result, children);
  return children;
}

const DidlObject* named(const std::vector<DidlObject>& list, const std::string& title) {
  for (const auto& o : list)
    if (o.title == title) return &o;
  return nullptr;
}

TEST(UpnpNetns, DiscoversAndBrowsesMinidlnaDownToTheFileBytes) {
  IN_NETNS();
  MiniDlna server;
  ASSERT_TRUE(server.generated());
  server.start();
  MainLoop loop;
  ControlPoint point(loopbackOptions(), &loop);
  ASSERT_TRUE(point.start());
  point.setSearchUserAgent("VelkPlayer/1.0", "OSX");
  // minidlna may still be starting: search again now and then, within a bound.
  std::shared_ptr<const UpnpDevice> device;
  for (int attempt = 0; attempt < 10 && !device; ++attempt) {
    ASSERT_TRUE(point.search());
    loop.runUntil([&] { return (device = findServer(point, "TestServer")) != nullptr; }, 3000);
  }
  ASSERT_TRUE(device) << "TestServer not discovered";

  const auto root = browseChildren(point, *device, "0");
  ASSERT_FALSE(root.empty());
  for (const auto& c : root) EXPECT_TRUE(c.container) << c.title;
  const DidlObject* folders = named(root, "Browse Folders");
  ASSERT_TRUE(folders);

  // The scan runs in the background: wait (bounded) for the folder to show.
  const DidlObject* clips = nullptr;
  std::vector<DidlObject> level;
  for (int attempt = 0; attempt < 40 && !clips; ++attempt) {
    level = browseChildren(point, *device, folders->id);
    clips = named(level, "Clips");
    if (!clips) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_TRUE(clips) << "the media folder did not appear";
  ASSERT_TRUE(clips->container);
  const auto items = browseChildren(point, *device, clips->id);
  const DidlObject* clip = named(items, "clip");
  ASSERT_TRUE(clip);
  EXPECT_FALSE(clip->container);
  ASSERT_FALSE(clip->uri.empty());

  HttpRequest get;
  get.url = clip->uri;
  const HttpResponse res = httpRequest(get, 10000, 16 << 20);
  ASSERT_TRUE(res.ok) << res.error;
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, test::readFile(server.clip().string()));
  point.stop();
}

TEST(UpnpNetns, ServerStartedLaterAppearsAndLeavesWithByebye) {
  IN_NETNS();
  MiniDlna server;
  ASSERT_TRUE(server.generated());
  MainLoop loop;
  ControlPoint point(loopbackOptions(), &loop);
  ASSERT_TRUE(point.start());
  // No search: only the server's own announcements reach us.
  server.start();
  ASSERT_TRUE(loop.runUntil([&] { return findServer(point, "TestServer") != nullptr; }, 30000));
  server.stop();
  EXPECT_TRUE(loop.runUntil([&] { return findServer(point, "TestServer") == nullptr; }, 15000));
  point.stop();
}

// The harness: servers found, then the root of one browsed.
TEST(UpnpNetns, VelkUpnpListsAndBrowses) {
  IN_NETNS();
  MiniDlna server;
  ASSERT_TRUE(server.generated());
  server.start();
  const std::string tool = test::binaryDir() + "/tools/velk-upnp/velk-upnp --interface 127.0.0.1";
  std::string out;
  for (int attempt = 0; attempt < 5 && out.find("TestServer") == std::string::npos; ++attempt)
    out = test::runCommand(tool + " --wait 3");
  EXPECT_EQ(out.rfind("{\"servers\": [{\"name\": \"TestServer\", \"udn\": \"uuid:", 0), 0u) << out;
  EXPECT_NE(out.find("\"location\": \"http://127.0.0.1:"), std::string::npos) << out;
  out = test::runCommand(tool + " --wait 10 --browse TestServer");
  EXPECT_EQ(out.rfind("{\"items\": [", 0), 0u) << out;
  EXPECT_NE(out.find("{\"title\": \"Browse Folders\", \"id\": \"64\", \"container\": true, \"url\": \"\"}"),
            std::string::npos)
      << out;
  out = test::runCommand(tool + " --wait 1 --browse Nobody");
  EXPECT_EQ(out, "{\"items\": []}\n");
}

// A device announced over SSDP whose ContentDirectory accepts the call and never answers.
TEST(UpnpNetns, BrowseOfASilentServerIsEmptyWithinTheTimeout) {
  IN_NETNS();
  test::StallingServer control;
  const std::string desc =
      "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>" + std::string(kMediaServerType) +
      "</deviceType><friendlyName>Silent</friendlyName><UDN>uuid:silent</UDN><serviceList><service>"
      "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>" +
      control.url("ctl") + "</controlURL></service></serviceList></device></root>";
  test::StreamingServer description(desc);

  MainLoop loop;
  ControlPointOptions options = loopbackOptions();
  options.browse_timeout_ms = 1000;
  ControlPoint point(options, &loop);
  ASSERT_TRUE(point.start());

  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  in_addr lo{};
  lo.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo), 0);
  sockaddr_in group{};
  group.sin_family = AF_INET;
  group.sin_port = htons(1900);
  inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
  const std::string notify = "NOTIFY * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nCACHE-CONTROL:max-age=60\r\nLOCATION:" +
                             description.url("d.xml") +
                             "\r\nNT:urn:schemas-upnp-org:device:MediaServer:1\r\nNTS:ssdp:alive\r\n"
                             "USN:uuid:silent::urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n";
  std::shared_ptr<const UpnpDevice> device;
  for (int attempt = 0; attempt < 10 && !device; ++attempt) {
    ASSERT_GT(sendto(fd, notify.data(), notify.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group), 0);
    loop.runUntil([&] { return (device = findServer(point, "Silent")) != nullptr; }, 1000);
  }
  close(fd);
  ASSERT_TRUE(device);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(browseChildren(point, *device, "0").empty());
  const auto took_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  EXPECT_TRUE(control.accepted());
  EXPECT_LT(took_ms, 10000);
  point.stop();
}

}  // namespace
}  // namespace velk::platform::net
