// The control point without SSDP sockets: datagrams are handed in directly and descriptions come
// from HTTP servers on 127.0.0.1. Covers listing, the observers' two callbacks, byebye, ignored
// locations and the Browse time-out.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/net/control_point.h"
#include "platform/net/endless_peer.h"
#include "support/loopback_servers.h"

namespace velk::platform::net {
namespace {

std::string description(const std::string& udn, const std::string& name,
                        const std::string& type = kMediaServerType) {
  return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><deviceType>" + type +
         "</deviceType><friendlyName>" + name + "</friendlyName><UDN>" + udn +
         "</UDN><serviceList><service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType>"
         "<controlURL>/ctl/ContentDir</controlURL></service></serviceList></device></root>";
}

std::string notify(const std::string& usn, const std::string& location, const char* nts = "ssdp:alive") {
  return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " + location +
         "\r\nNT: x\r\nNTS: " + nts + "\r\nUSN: " + usn + "\r\n\r\n";
}

struct Recorder : DeviceListObserver {
  std::thread::id loop_thread;
  std::atomic<int> will_updates{0};
  std::atomic<bool> will_update_on_loop_thread{false};
  std::vector<DeviceList> updates;  // main loop only
  void deviceListWillUpdate(size_t) override {
    ++will_updates;
    if (std::this_thread::get_id() == loop_thread) will_update_on_loop_thread = true;
  }
  void deviceListUpdated(const DeviceList& devices) override {
    EXPECT_EQ(std::this_thread::get_id(), loop_thread);
    updates.push_back(devices);
  }
};

bool waitFor(const std::function<bool()>& pred, int64_t timeout_ms = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

constexpr std::array<uint8_t, 4> kLocal{127, 0, 0, 1};

// No SSDP sockets outside a private network namespace: datagrams are handed in.
ControlPointOptions socketless() {
  ControlPointOptions options;
  options.ssdp_sockets = false;
  options.event_address = "127.0.0.1";
  return options;
}

// The description thread changes the list and goes on with the next one while the main loop is
// not running: it posts snapshots and never waits for the main thread.
TEST(ControlPoint, ListsDevicesWithoutWaitingForTheMainThread) {
  MainLoop loop;
  ControlPoint point(socketless(), &loop);
  Recorder recorder;
  recorder.loop_thread = std::this_thread::get_id();
  point.addObserver(&recorder);
  ASSERT_TRUE(point.start());
  test::StreamingServer first(description("uuid:one", "First"));
  test::StreamingServer second(description("uuid:two", "Second", kMediaRendererType));

  point.handleDatagram(notify("uuid:one::urn:schemas-upnp-org:device:MediaServer:1", first.url("d.xml")), kLocal, 1900);
  point.handleDatagram(notify("uuid:one::upnp:rootdevice", first.url("d.xml")), kLocal, 1900);
  point.handleDatagram(notify("uuid:two::urn:schemas-upnp-org:device:MediaRenderer:1", second.url("d.xml")), kLocal,
                       1900);
  ASSERT_TRUE(waitFor([&] { return point.rootDevices().size() == 2; }));
  EXPECT_EQ(recorder.will_updates.load(), 2);
  EXPECT_FALSE(recorder.will_update_on_loop_thread);
  EXPECT_TRUE(recorder.updates.empty());  // delivered only when the loop runs

  ASSERT_TRUE(loop.runUntil([&] { return recorder.updates.size() == 2; }, 10000));
  ASSERT_EQ(recorder.updates.back().size(), 2u);
  EXPECT_EQ(recorder.updates[0].size(), 1u);
  // Descriptions load side by side: the list is in the order they finished loading.
  auto devices = point.rootDevices();
  std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a->udn() < b->udn(); });
  EXPECT_EQ(devices[0]->friendlyName(), "First");
  EXPECT_EQ(devices[0]->location, first.url("d.xml"));
  EXPECT_EQ(devices[1]->deviceType(), kMediaRendererType);

  // byebye of every entry of a uuid takes its device off the list.
  point.handleDatagram(notify("uuid:one::urn:schemas-upnp-org:device:MediaServer:1", "", "ssdp:byebye"), kLocal, 1900);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(point.rootDevices().size(), 2u);  // the root marker of uuid:one is still alive
  point.handleDatagram(notify("uuid:one::upnp:rootdevice", "", "ssdp:byebye"), kLocal, 1900);
  ASSERT_TRUE(waitFor([&] { return point.rootDevices().size() == 1; }));
  EXPECT_EQ(point.rootDevices()[0]->udn(), "uuid:two");
  point.removeObserver(&recorder);
  point.stop();
}

// Entries that must not be fetched: a root marker alone, a RenderingControl announced as a device,
// a location that is not http://, a location on one of our own service ports on this host.
TEST(ControlPoint, IgnoresEntriesAndLocationsItMustNotFetch) {
  setLogEnabled(false);
  test::StreamingServer server(description("uuid:a", "A"));
  ControlPointOptions options = socketless();
  const std::string url = server.url("d.xml");
  const uint16_t port = uint16_t(std::stoi(url.substr(url.rfind(':') + 1)));
  options.own_ports = {port};
  ControlPoint point(options, nullptr);
  ASSERT_TRUE(point.start());
  point.handleDatagram(notify("uuid:a::upnp:rootdevice", url), kLocal, 1900);
  point.handleDatagram(notify("uuid:a::urn:schemas-upnp-org:device:RenderingControl:1", url), kLocal, 1900);
  point.handleDatagram(notify("uuid:b::urn:schemas-upnp-org:device:MediaServer:1",
                              "https://127.0.0.1:" + std::to_string(port) + "/d.xml"), kLocal, 1900);
  point.handleDatagram(notify("uuid:c::urn:schemas-upnp-org:device:MediaServer:1",
                              "file:///etc/passwd"), kLocal, 1900);
  point.handleDatagram(notify("uuid:d::urn:schemas-upnp-org:device:MediaServer:1", url), kLocal, 1900);
  point.handleDatagram("garbage\r\n\r\n", kLocal, 1900);
  // A description over 1 MiB is refused even though it is well formed.
  std::string big = description("uuid:big", "Big");
  big.insert(big.find("<device>"), std::string(kMaxXmlBytes, ' '));
  test::StreamingServer oversized(big);
  point.handleDatagram(notify("uuid:big::urn:schemas-upnp-org:device:MediaServer:1", oversized.url("d.xml")), kLocal,
                       1900);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(point.rootDevices().empty());

  // The same server on a port that is not ours is listed.
  ControlPoint other(socketless(), nullptr);
  ASSERT_TRUE(other.start());
  other.handleDatagram(notify("uuid:d::urn:schemas-upnp-org:device:MediaServer:1", url), kLocal, 1900);
  EXPECT_TRUE(waitFor([&] { return other.rootDevices().size() == 1; }));
  setLogEnabled(true);
}

std::string httpReply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string envelope(const std::string& body) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" + body +
         "</s:Body></s:Envelope>";
}

std::string browseResponse(const std::string& escaped_result) {
  return envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>" +
                  escaped_result + "</Result><NumberReturned>0</NumberReturned></u:BrowseResponse>");
}

// Each way a Browse ends is told apart: no answer (within the time-out, or nobody listening), the
// server's error (a status, a SOAP fault with its UPnP error), an answer over the bounds or one
// that cannot be read; and an empty container is a success without children.
TEST(ControlPoint, BrowseOutcomesSayWhy) {
  setLogEnabled(false);
  const std::string fault = envelope(
      "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>701</errorCode>"
      "<errorDescription>No such\nobject</errorDescription></UPnPError></detail></s:Fault>");
  const std::string empty_didl = "&lt;DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"/&gt;";
  // A fault whose description runs to 5 MB: read up to the size bound, its text cut short (not
  // inside a UTF-8 sequence).
  std::string long_text;
  while (long_text.size() < (5u << 20)) long_text += "a\u00e9";
  const std::string long_fault = envelope(
      "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
      "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>501</errorCode>"
      "<errorDescription>" + long_text + "</errorDescription></UPnPError></detail></s:Fault>");
  std::string shown;
  for (int i = 0; i < 66; ++i) shown += "a\u00e9";
  shown += "a (501)";
  struct Case {
    const char* what;
    std::string reply;  // sent whole; "" never answers
    BrowseFailure failure;
    std::string error;
    std::string server_error;
  };
  const std::vector<Case> cases = {
      {"silent", "", BrowseFailure::NoAnswer, "timed out", ""},
      {"fault", httpReply(500, fault), BrowseFailure::ServerError, "status 500, fault: No such object (701)",
       "No such object (701)"},
      {"fault with 200", httpReply(200, fault), BrowseFailure::ServerError, "status 200, fault: No such object (701)",
       "No such object (701)"},
      {"bare 500", httpReply(500, ""), BrowseFailure::ServerError, "status 500", ""},
      {"5 MB fault", httpReply(500, long_fault), BrowseFailure::ServerError, "status 500, fault: " + shown, shown},
      {"over 1 MiB", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 2000000\r\n\r\n<s:Envelope>",
       BrowseFailure::BadAnswer, "body too large", ""},
      {"not SOAP", httpReply(200, "<html/>"), BrowseFailure::BadAnswer, "unreadable BrowseResponse", ""},
      {"Result not DIDL-Lite", httpReply(200, browseResponse("&lt;b&gt;")), BrowseFailure::BadAnswer,
       "Result is not a DIDL-Lite document", ""},
      {"empty container", httpReply(200, browseResponse(empty_didl)), BrowseFailure::None, "", ""},
      {"empty Result", httpReply(200, browseResponse("")), BrowseFailure::None, "", ""},
  };
  ControlPointOptions options = socketless();
  options.browse_timeout_ms = 700;
  ControlPoint point(options, nullptr);
  for (const Case& c : cases) {
    test::HoldingServer silent;
    test::OneReply answering(c.reply);
    UpnpDevice device;
    device.description = *parseDeviceDescription(description("uuid:s", "Server"));
    device.base = c.reply.empty() ? silent.url("rootDesc.xml") : answering.url("rootDesc.xml");
    std::vector<DidlObject> children(1);
    const auto started = std::chrono::steady_clock::now();
    const BrowseResult browsed = point.browseChildren(device, "0", children);
    const auto took_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(browsed.failure, c.failure) << c.what << ": " << browsed.error;
    EXPECT_EQ(browsed.error, c.error) << c.what;
    EXPECT_EQ(browsed.server_error, c.server_error) << c.what;
    EXPECT_TRUE(children.empty()) << c.what;
    EXPECT_EQ(browsed.result.empty(), c.failure != BrowseFailure::None || c.what == std::string("empty Result"))
        << c.what;
    EXPECT_LT(took_ms, 10000) << c.what;
    if (c.failure == BrowseFailure::NoAnswer) {
      EXPECT_GE(took_ms, 600) << c.what;
    }
  }
  // Nobody listening.
  UpnpDevice gone;
  gone.description = *parseDeviceDescription(description("uuid:g", "Gone"));
  gone.base = "http://127.0.0.1:" + std::to_string(test::LoopbackListener().port()) + "/rootDesc.xml";
  EXPECT_EQ(point.browse(gone, "0", "BrowseDirectChildren", "*", "0", "0", "+dc:title").failure, BrowseFailure::NoAnswer);
  setLogEnabled(true);
}

// One host announcing 60 locations that never answer holds back only its own devices: a server
// announced after them from another address is listed at once, and stop() does not wait for the
// descriptions still loading.
TEST(ControlPoint, ASlowHostHoldsBackOnlyItsOwnDescriptions) {
  setLogEnabled(false);
  test::HoldingServer slow;
  test::StreamingServer real(description("uuid:real", "Real"));
  ControlPointOptions options = socketless();
  options.description_timeout_ms = 120000;
  ControlPoint point(options, nullptr);
  ASSERT_TRUE(point.start());
  for (int i = 0; i < 60; ++i)
    point.handleDatagram(notify("uuid:slow" + std::to_string(i) + "::urn:schemas-upnp-org:device:MediaServer:1",
                                slow.url(std::to_string(i) + ".xml")),
                         {10, 0, 0, 66}, 1900);
  point.handleDatagram(notify("uuid:real::urn:schemas-upnp-org:device:MediaServer:1", real.url("d.xml")),
                       {10, 0, 0, 2}, 1900);
  ASSERT_TRUE(waitFor([&] { return point.rootDevices().size() == 1; }, 60000));
  EXPECT_EQ(point.rootDevices()[0]->friendlyName(), "Real");
  const auto started = std::chrono::steady_clock::now();
  point.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  setLogEnabled(true);
}

// More than the table holds of made-up USNs, from one address and then from many: a server
// announced afterwards is still listed.
TEST(ControlPoint, AFloodOfUsnsLeavesRoomForALaterServer) {
  setLogEnabled(false);
  test::StreamingServer real(description("uuid:real", "Real"));
  ControlPoint point(socketless(), nullptr);
  ASSERT_TRUE(point.start());
  for (int i = 0; i < 5000; ++i)
    point.handleDatagram(notify("uuid:f" + std::to_string(i) + "::urn:schemas-upnp-org:service:Flood:1",
                                "http://192.0.2.1/x.xml"),
                         {10, 0, 0, 66}, 1900);
  for (int i = 0; i < 5000; ++i)
    point.handleDatagram(notify("uuid:s" + std::to_string(i) + "::urn:schemas-upnp-org:service:Flood:1",
                                "http://192.0.2.1/x.xml"),
                         {10, 1, uint8_t(i >> 8), uint8_t(i)}, 1900);
  point.handleDatagram(notify("uuid:real::urn:schemas-upnp-org:device:MediaServer:1", real.url("d.xml")),
                       {10, 0, 0, 2}, 1900);
  EXPECT_TRUE(waitFor([&] { return point.rootDevices().size() == 1; }));
  point.stop();
  setLogEnabled(true);
}

// Standard error of the process, captured into a file while it lives.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  // Restores standard error and returns what was written meanwhile.
  std::string restore() {
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    std::string out;
    char buf[4096];
    std::rewind(file_);
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    return out;
  }

 private:
  std::FILE* file_;
  int saved_ = -1;
};

size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Refused datagrams log a few lines per sending address, not one each; another address still
// gets its own lines.
TEST(ControlPoint, RefusedDatagramsLogAFewLinesPerSender) {
  ControlPoint point(socketless(), nullptr);
  std::string log;
  {
    StderrCapture capture;
    for (int i = 0; i < 1000; ++i) {
      point.handleDatagram("junk " + std::to_string(i), {10, 0, 0, 66}, 1900);
      point.handleDatagram(notify("bad-usn-" + std::to_string(i), "http://192.0.2.1/x.xml"), {10, 0, 0, 66}, 1900);
    }
    point.handleDatagram("junk", {10, 0, 0, 67}, 1900);
    log = capture.restore();
  }
  EXPECT_LE(lines(log), 20u) << log.substr(0, 2000);
  EXPECT_NE(log.find("from 10.0.0.66"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("from 10.0.0.67"), std::string::npos) << log.substr(0, 2000);
}

std::shared_ptr<UpnpDevice> browsedDevice(const std::string& url) {
  auto d = std::make_shared<UpnpDevice>();
  d->description = *parseDeviceDescription(description("uuid:s", "Server"));
  d->base = url;
  return d;
}

const std::string& oneItemReply() {
  static const std::string reply = httpReply(
      200, envelope("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>"
                    "&lt;DIDL-Lite&gt;&lt;item id=\"7\"&gt;&lt;dc:title&gt;seven&lt;/dc:title&gt;&lt;/item&gt;"
                    "&lt;/DIDL-Lite&gt;</Result><NumberReturned>1</NumberReturned><TotalMatches>1</TotalMatches>"
                    "</u:BrowseResponse>"));
  return reply;
}

ControlPointOptions patientOptions() {
  ControlPointOptions options = socketless();
  options.browse_timeout_ms = 120000;
  return options;
}

// A started control point, patient with Browses, delivering on a loop of the test's own.
class BrowsesLater : public ::testing::Test {
 protected:
  BrowsesLater() : point(patientOptions(), &loop) { setLogEnabled(false); }
  ~BrowsesLater() override { setLogEnabled(true); }
  void SetUp() override { ASSERT_TRUE(point.start()); }

  MainLoop loop;
  ControlPoint point;
};

// A Browse on a browse thread: its pages and outcome come on the main loop; one cancelled while
// its server keeps quiet ends at once and never delivers; stop() drops a Browse still waiting,
// pages and outcome.
TEST_F(BrowsesLater, DeliverOnTheMainLoopUnlessCancelled) {

  test::StallingServer quiet;
  bool quiet_delivered = false;
  const auto held = point.browseChildrenLater(
      browsedDevice(quiet.url("d.xml")), "0", [&](std::vector<DidlObject>) { quiet_delivered = true; },
      [&](const BrowseResult&) { quiet_delivered = true; });
  ASSERT_TRUE(loop.runUntil([&] { return quiet.accepted(); }, 30000));
  held->cancel();

  test::OneReply answering(oneItemReply());
  std::vector<DidlObject> children;
  std::optional<BrowseFailure> failure;
  std::vector<std::thread::id> delivered_on;
  point.browseChildrenLater(
      browsedDevice(answering.url("d.xml")), "0",
      [&](std::vector<DidlObject> page) {
        EXPECT_FALSE(failure) << "a page after the outcome";
        children.insert(children.end(), page.begin(), page.end());
        delivered_on.push_back(std::this_thread::get_id());
      },
      [&](const BrowseResult& browsed) {
        failure = browsed.failure;
        delivered_on.push_back(std::this_thread::get_id());
      });
  ASSERT_TRUE(loop.runUntil([&] { return failure.has_value(); }, 30000));
  EXPECT_EQ(*failure, BrowseFailure::None);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].title, "seven");
  EXPECT_EQ(delivered_on, std::vector<std::thread::id>(2, std::this_thread::get_id()));

  test::StallingServer last;
  bool last_delivered = false;
  point.browseChildrenLater(
      browsedDevice(last.url("d.xml")), "0", [&](std::vector<DidlObject>) { last_delivered = true; },
      [&](const BrowseResult&) { last_delivered = true; });
  ASSERT_TRUE(loop.runUntil([&] { return last.accepted(); }, 30000));
  point.stop();
  loop.runFor(50);
  EXPECT_FALSE(quiet_delivered);
  EXPECT_FALSE(last_delivered);
}

// Browses run side by side: containers of a server that keeps quiet hold up no Browse of another
// server. Only with kBrowseThreads Browses under way does the next one wait, until one ends.
TEST_F(BrowsesLater, OfAQuietServerHoldUpNoOther) {
  test::HoldingServer quiet;
  std::vector<std::shared_ptr<BrowseTicket>> held;
  int quiet_outcomes = 0;
  const auto browseQuiet = [&] {
    held.push_back(point.browseChildrenLater(browsedDevice(quiet.url("d.xml")), "0", {},
                                             [&](const BrowseResult&) { ++quiet_outcomes; }));
  };
  const auto browseAnswering = [&](test::OneReply& server, bool& answered) {
    point.browseChildrenLater(browsedDevice(server.url("d.xml")), "0", {}, [&](const BrowseResult& browsed) {
      EXPECT_TRUE(browsed.ok()) << browsed.error;
      answered = true;
    });
  };

  for (size_t i = 0; i + 1 < ControlPoint::kBrowseThreads; ++i) browseQuiet();
  ASSERT_TRUE(loop.runUntil([&] { return quiet.accepted() == int(ControlPoint::kBrowseThreads) - 1; }, 30000));
  test::OneReply first(oneItemReply());
  bool first_answered = false;
  browseAnswering(first, first_answered);
  EXPECT_TRUE(loop.runUntil([&] { return first_answered; }, 30000));

  // The bound: with every browse thread held, a Browse waits for one of them.
  browseQuiet();
  browseQuiet();
  ASSERT_TRUE(loop.runUntil([&] { return quiet.accepted() == int(ControlPoint::kBrowseThreads); }, 30000));
  test::OneReply second(oneItemReply());
  bool second_answered = false;
  browseAnswering(second, second_answered);
  loop.runFor(300);
  EXPECT_EQ(quiet.accepted(), int(ControlPoint::kBrowseThreads));
  EXPECT_FALSE(second_answered);
  held[0]->cancel();
  held[1]->cancel();
  EXPECT_TRUE(loop.runUntil([&] { return second_answered; }, 30000));
  EXPECT_EQ(quiet_outcomes, 0);
  point.stop();
}

}  // namespace
}  // namespace velk::platform::net
