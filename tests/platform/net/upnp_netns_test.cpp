// The control point against a real minidlna and real SSDP multicast, on the loopback interface of
// a private network namespace. Each test re-runs this binary under `unshare -n` (with only itself
// selected) and is skipped where the namespace is refused or minidlna is missing.
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/runloop.h"
#include "platform/net/control_point.h"
#include "platform/net/endless_peer.h"
#include "platform/net/http_client.h"
#include "platform/net/upnp_netns.h"
#include "platform/net/upnp_xml.h"
#include "support/command.h"
#include "support/loopback_servers.h"
#include "support/paths.h"
#include "support/process_usage.h"

namespace velk::platform::net {
namespace {

using test::MiniDlna;

// Options shared by every test here that builds its own control point: the multicast interface and
// the event address both point at loopback, the interface the servers under test are reached on.
ControlPointOptions loopbackOptions() {
  ControlPointOptions options;
  options.multicast_if = "127.0.0.1";
  options.event_address = "127.0.0.1";
  return options;
}

// The first root device of media server type with this friendly name, else null. As a runUntil
// predicate it is checked again on each pass, so a device that has left reads as null again.
std::shared_ptr<const UpnpDevice> findServer(const ControlPoint& point, const std::string& name) {
  for (const auto& d : point.rootDevices())
    if (d->deviceType() == kMediaServerType && d->friendlyName() == name) return d;
  return nullptr;
}

// Drops the BrowseResult, so a failure shows only as a short or empty list. Tests that need the
// failure kind call point.browseChildren directly.
std::vector<DidlObject> browseChildren(const ControlPoint& point, const UpnpDevice& device, const std::string& id) {
  std::vector<DidlObject> children;
  point.browseChildren(device, id, children);
  return children;
}

// The first object with this exact title, as a pointer into the list. It stays valid only while
// that vector lives and is not reassigned.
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
  // Up to ten searches, each followed by a bounded wait of 3000 on the loop. The predicate assigns
  // device, so the loop condition sees a find at once.
  for (int attempt = 0; attempt < 10 && !device; ++attempt) {
    ASSERT_TRUE(point.search());
    loop.runUntil([&] { return (device = findServer(point, "TestServer")) != nullptr; }, 3000);
  }
  ASSERT_TRUE(device) << "TestServer not discovered";

  // Object "0" is the root. minidlna's root holds only containers, so each child is checked to be
  // one.
  const auto root = browseChildren(point, *device, "0");
  ASSERT_FALSE(root.empty());
  for (const auto& c : root) EXPECT_TRUE(c.container) << c.title;
  const DidlObject* folders = named(root, "Browse Folders");
  ASSERT_TRUE(folders);

  // The scan runs in the background: wait (bounded) for the folder to show.
  const DidlObject* clips = nullptr;
  // Declared outside the loop because clips points into it. Once clips is found the loop stops and
  // level is not reassigned, which keeps clips valid.
  std::vector<DidlObject> level;
  // Up to 40 browses 250 ms apart, about ten seconds for the scan to publish the folder.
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
  // The request is bounded by 10000 and 16 << 20, that is 16,777,216. The clip must come back
  // whole within these bounds.
  const HttpResponse res = httpRequest(get, 10000, 16 << 20);
  ASSERT_TRUE(res.ok) << res.error;
  EXPECT_EQ(res.status, 200);
  // Compared byte for byte with the file minidlna serves, so the uri really names this clip.
  EXPECT_EQ(res.body, test::readFile(server.clip().string()));
  point.stop();
}

// A folder of 3,000 tracks, whose single answer would run over the 1 MiB bound, arrives whole page
// by page, in title order, each track once; velk-upnp lists it whole too.
TEST(UpnpNetns, BrowsesAFolderOfThousandsOfTracksWhole) {
  IN_NETNS();
  // Passed to MiniDlna as the track count. The titles it is expected to produce, track 0000 to
  // track 2999, are built below.
  constexpr size_t kTracks = 3000;
  MiniDlna server(kTracks);
  ASSERT_TRUE(server.generated());
  server.start();
  MainLoop loop;
  ControlPoint point(loopbackOptions(), &loop);
  ASSERT_TRUE(point.start());
  std::shared_ptr<const UpnpDevice> device;
  for (int attempt = 0; attempt < 10 && !device; ++attempt) {
    ASSERT_TRUE(point.search());
    loop.runUntil([&] { return (device = findServer(point, "TestServer")) != nullptr; }, 3000);
  }
  ASSERT_TRUE(device) << "TestServer not discovered";
  const DidlObject* folders = nullptr;
  const auto root = browseChildren(point, *device, "0");
  // The assignment inside the assertion keeps the pointer; it points into root, which lives to the
  // end of the test.
  ASSERT_TRUE(folders = named(root, "Browse Folders"));

  // The scan runs in the background: browse (bounded) until every track is listed.
  std::string music_id;
  std::vector<DidlObject> tracks;
  // Up to 240 rounds of 250 ms, about a minute. The loop ends as soon as the whole folder is
  // listed.
  for (int attempt = 0; attempt < 240 && tracks.size() != kTracks; ++attempt) {
    // The Music folder may not exist until the scan reaches it. Its id is looked up once and then
    // reused.
    if (music_id.empty()) {
      const auto level = browseChildren(point, *device, folders->id);
      if (const DidlObject* music = named(level, "Music")) music_id = music->id;
    }
    if (!music_id.empty()) {
      // ok() must hold on every round. A scan still under way shows as fewer tracks, not as a
      // failure.
      const BrowseResult browsed = point.browseChildren(*device, music_id, tracks);
      ASSERT_TRUE(browsed.ok()) << browsed.error;
    }
    if (tracks.size() != kTracks) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  ASSERT_EQ(tracks.size(), kTracks);
  std::vector<std::string> titles, expected;
  for (const auto& track : tracks) {
    titles.push_back(track.title);
    EXPECT_FALSE(track.uri.empty()) << track.title;
  }
  // %04zu pads to four digits, so numeric order and title order agree: track 0999 sorts before
  // track 1000.
  for (size_t i = 0; i < kTracks; ++i) {
    char title[32];
    std::snprintf(title, sizeof title, "track %04zu", i);
    expected.push_back(title);
  }
  // Comparing whole vectors catches a duplicate, a gap and a wrong order alike.
  EXPECT_TRUE(titles == expected) << "the tracks are not each listed once in title order";

  // Asked for in one answer, the same folder runs over the bound.
  const BrowseResult whole = point.browse(*device, music_id, "BrowseDirectChildren", "*", "0", "0", "+dc:title");
  EXPECT_EQ(whole.failure, BrowseFailure::BadAnswer);
  EXPECT_EQ(whole.error, "body too large");
  // The in-process control point is stopped before the tool runs its own discovery.
  point.stop();

  // The single quotes keep the shell from expanding the '$' that minidlna ids such as 64$0 carry.
  // The echo appends the tool's exit status to the captured output.
  const std::string out = test::runCommand(test::binaryDir() +
                                           "/tools/velk-upnp/velk-upnp --interface 127.0.0.1 --wait 10 --browse "
                                           "TestServer --object '" + music_id + "'; echo \"exit $?\"");
  // rfind with position 0 can only match at the start, so this reads as starts-with.
  EXPECT_EQ(out.rfind("{\"items\": [{\"title\": \"track 0000\", ", 0), 0u) << out.substr(0, 300);
  EXPECT_NE(out.find("{\"title\": \"track 2999\", "), std::string::npos);
  size_t listed = 0;
  // Every listed object carries one "title" key, so exactly 3000 occurrences means nothing is
  // missing or repeated.
  for (size_t at = out.find("\"title\": "); at != std::string::npos; at = out.find("\"title\": ", at + 1)) ++listed;
  EXPECT_EQ(listed, kTracks);
  // The output must close the JSON and exit 0. The min keeps the tail's start in range when the
  // output is shorter than 300.
  EXPECT_TRUE(out.ends_with("]}\nexit 0\n")) << out.substr(out.size() - std::min<size_t>(out.size(), 300));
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
  // With no search sent, only minidlna's own alive announcements can make it appear, within 30000.
  ASSERT_TRUE(loop.runUntil([&] { return findServer(point, "TestServer") != nullptr; }, 30000));
  server.stop();
  // After the server stops, the device must drop out of rootDevices within 15000.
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
  // Up to five runs of three seconds each, until the listing names TestServer.
  for (int attempt = 0; attempt < 5 && out.find("TestServer") == std::string::npos; ++attempt)
    out = test::runCommand(tool + " --wait 3");
  // TestServer must be the first server listed, with a uuid UDN.
  EXPECT_EQ(out.rfind("{\"servers\": [{\"name\": \"TestServer\", \"udn\": \"uuid:", 0), 0u) << out;
  EXPECT_NE(out.find("\"location\": \"http://127.0.0.1:"), std::string::npos) << out;
  out = test::runCommand(tool + " --wait 10 --browse TestServer");
  EXPECT_EQ(out.rfind("{\"items\": [", 0), 0u) << out;
  // Containers are listed with an empty url; only items carry one.
  EXPECT_NE(out.find("{\"title\": \"Browse Folders\", \"id\": \"64\", \"container\": true, \"url\": \"\"}"),
            std::string::npos)
      << out;
  // An unknown name produces an error of kind not found and exit status 1. The whole output is
  // compared exactly.
  out = test::runCommand(tool + " --wait 1 --browse Nobody; echo \"exit $?\"");
  EXPECT_EQ(out,
            "{\"items\": [], \"error\": {\"kind\": \"not found\", \"detail\": \"no media server named "
            "\\\"Nobody\\\"\"}}\nexit 1\n");
}

// A device announced over SSDP whose ContentDirectory accepts the call and never answers: the
// Browse fails as unanswered within the time-out.
TEST(UpnpNetns, BrowseOfASilentServerFailsWithinTheTimeout) {
  IN_NETNS();
  // Accepts the control connection; per the comment above, it never answers the Browse.
  test::StallingServer control;
  const std::string desc =
      "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>" + std::string(kMediaServerType) +
      "</deviceType><friendlyName>Silent</friendlyName><UDN>uuid:silent</UDN><serviceList><service>"
      "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>" +
      control.url("ctl") + "</controlURL></service></serviceList></device></root>";
  // Serves desc. Its controlURL is absolute, so the Browse goes to control and not to this server.
  test::StreamingServer description(desc);

  MainLoop loop;
  ControlPointOptions options = loopbackOptions();
  // Short enough that NoAnswer comes well within the 10000 ms bound checked below.
  options.browse_timeout_ms = 1000;
  ControlPoint point(options, &loop);
  ASSERT_TRUE(point.start());

  // A plain UDP socket that sends the alive NOTIFY itself. IP_MULTICAST_IF sends it out through
  // loopback.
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
  // UDP gives no delivery guarantee, so the announcement is sent again, up to ten times with a
  // bounded wait after each, until the device shows.
  for (int attempt = 0; attempt < 10 && !device; ++attempt) {
    ASSERT_GT(sendto(fd, notify.data(), notify.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group), 0);
    loop.runUntil([&] { return (device = findServer(point, "Silent")) != nullptr; }, 1000);
  }
  close(fd);
  ASSERT_TRUE(device);

  const auto started = std::chrono::steady_clock::now();
  std::vector<DidlObject> children;
  // Nothing is appended when the server stays silent.
  EXPECT_EQ(point.browseChildren(*device, "0", children).failure, BrowseFailure::NoAnswer);
  EXPECT_TRUE(children.empty());
  const auto took_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // The connection was made, so the failure comes from the missing answer and not from a refused
  // connect.
  EXPECT_TRUE(control.accepted());
  EXPECT_LT(took_ms, 10000);
  point.stop();
}

// The same alive NOTIFY as in the test above, for any uuid and description location.
std::string aliveNotify(const std::string& uuid, const std::string& location) {
  return "NOTIFY * HTTP/1.1\r\nHOST:239.255.255.250:1900\r\nCACHE-CONTROL:max-age=60\r\nLOCATION:" + location +
         "\r\nNT:urn:schemas-upnp-org:device:MediaServer:1\r\nNTS:ssdp:alive\r\nUSN:uuid:" + uuid +
         "::urn:schemas-upnp-org:device:MediaServer:1\r\n\r\n";
}

// velk-upnp ends within about a second of --wait although a description never finishes loading
// and the browsed server never answers its Browse (each would hold it 15 s).
TEST(UpnpNetns, VelkUpnpEndsSoonAfterTheWait) {
  IN_NETNS();
  test::HoldingServer never;
  test::StallingServer control;
  const std::string desc =
      "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>" + std::string(kMediaServerType) +
      "</deviceType><friendlyName>Silent</friendlyName><UDN>uuid:silent</UDN><serviceList><service>"
      "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>" +
      control.url("ctl") + "</controlURL></service></serviceList></device></root>";
  test::StreamingServer description(desc);
  // Announces two devices: one whose description never loads, and Silent, whose Browse is never
  // answered.
  const test::Announcer announcer({aliveNotify("never", never.url("d.xml")), aliveNotify("silent", description.url("d.xml"))});
  const std::string tool = test::binaryDir() + "/tools/velk-upnp/velk-upnp --interface 127.0.0.1 --wait 2";
  // Run once to list servers and once to browse Silent. Both runs must end soon after the
  // two-second wait.
  for (const char* args : {"", " --browse Silent"}) {
    const auto started = std::chrono::steady_clock::now();
    const std::string out = test::runCommand(tool + args);
    const auto took = std::chrono::steady_clock::now() - started;
    // Nine seconds leaves room for the wait and start-up, yet is well short of the 15 s either
    // hold would take.
    EXPECT_LT(took, std::chrono::seconds(9)) << args << ": " << out;
    EXPECT_NE(out.find('{'), std::string::npos) << args << ": " << out;
  }
  EXPECT_TRUE(control.accepted());  // the Browse was sent
}

// At the process's end the process-wide control point's threads (SSDP, descriptions, events and a
// Browse under way) are ended and joined: none is left running.
TEST(UpnpNetns, TheSharedControlPointsThreadsEndAtTheEnd) {
  IN_NETNS();
  // The multicast group is joined on any interface: give it a route, as a network would.
  ASSERT_EQ(std::system("ip route add 224.0.0.0/4 dev lo"), 0);
  test::HoldingServer quiet;
  // Built by hand, with no SSDP. The relative controlURL /ctl is taken against base, so the Browse
  // connects to quiet, as the accepted count below shows.
  auto device = std::make_shared<UpnpDevice>();
  device->description = *parseDeviceDescription(
      "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>" + std::string(kMediaServerType) +
      "</deviceType><friendlyName>Quiet</friendlyName><UDN>uuid:quiet</UDN><serviceList><service>"
      "<serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>/ctl</controlURL>"
      "</service></serviceList></device></root>");
  device->base = quiet.url("d.xml");
  // Counted before the shared control point is first used.
  const int before = test::threadCount();
  ControlPoint::endShared();  // nothing to end before the first use
  EXPECT_EQ(test::threadCount(), before);

  ControlPoint& point = ControlPoint::shared();
  // Both callbacks are left empty; only the threads the Browse starts matter here.
  point.browseChildrenLater(device, "0", {}, {});
  // Polls every 10 ms, up to 30000 ms, until the Browse connection reaches quiet.
  for (int waited_ms = 0; quiet.accepted() == 0 && waited_ms < 30000; waited_ms += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(quiet.accepted(), 1);
  // At least three more threads; the message names what they run.
  EXPECT_GE(test::threadCount(), before + 3) << "SSDP, descriptions, events and the Browse";
  ControlPoint::endShared();
  // The exact count returns, so every thread the shared point started has been joined.
  EXPECT_EQ(test::threadCount(), before);
}

}  // namespace
}  // namespace velk::platform::net
