// Event subscriptions over loopback: SUBSCRIBE to a fake publisher, then NOTIFY requests to our
// event server with our id, a foreign id and after the observer left.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/net/control_point.h"
#include "platform/net/gena.h"
#include "platform/net/endless_peer.h"
#include "platform/net/http_client.h"
#include "support/loopback_servers.h"

namespace velk::platform::net {
namespace {

// Answers one SUBSCRIBE with a subscription id and keeps the request head.
class FakePublisher {
 public:
  FakePublisher() : thread_([this] { serve(); }) {}
  ~FakePublisher() {
    listener_.shutDown();
    thread_.join();
  }
  std::string url() const { return listener_.url("evt/AVTransport"); }
  std::string head() {
    std::lock_guard<std::mutex> lock(mutex_);
    return head_;
  }

 private:
  void serve() {
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, size_t(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      head_ = request;
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nSID: uuid:sub-1\r\nTIMEOUT: Second-1800\r\nContent-Length: 0\r\n\r\n";
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(client);
  }
  test::LoopbackListener listener_;
  std::mutex mutex_;
  std::string head_;
  std::thread thread_;
};

struct Events : ServiceEventObserver {
  std::mutex mutex;
  std::vector<StateVariables> received;
  void serviceEvent(const std::string&, const StateVariables& variables) override {
    std::lock_guard<std::mutex> lock(mutex);
    received.push_back(variables);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return received.size();
  }
};

const char* kStopped =
    R"(<e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0"><e:property><LastChange>)"
    R"(&lt;Event xmlns="urn:schemas-upnp-org:metadata-1-0/AVT/"&gt;&lt;InstanceID val="0"&gt;&lt;TransportState val="STOPPED"/&gt;&lt;/InstanceID&gt;&lt;/Event&gt;)"
    R"(</LastChange></e:property></e:propertyset>)";

int notify(const EventSubscriber& subscriber, const std::string& sid, const std::string& body = kStopped) {
  HttpRequest req;
  req.method = "NOTIFY";
  req.url = "http://127.0.0.1:" + std::to_string(subscriber.port()) + "/event";
  req.headers = {{"SID", sid}, {"NT", "upnp:event"}, {"NTS", "upnp:propchange"}, {"SEQ", "0"},
                 {"Content-Type", "text/xml"}};
  req.body = body;
  const HttpResponse res = httpRequest(req, 10000, 4096);
  return res.ok ? res.status : -1;
}

TEST(Gena, EventsReachObserversOnlyForSubscriptionsWeHold) {
  setLogEnabled(false);
  FakePublisher publisher;
  EventSubscriber subscriber(15000, 1800, "127.0.0.1");
  ASSERT_TRUE(subscriber.start());
  const std::string sid = subscriber.subscribe(publisher.url());
  ASSERT_EQ(sid, "uuid:sub-1");
  const std::string head = publisher.head();
  EXPECT_EQ(head.rfind("SUBSCRIBE /evt/AVTransport HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("<http://127.0.0.1:" + std::to_string(subscriber.port()) + "/event>"), std::string::npos) << head;
  EXPECT_NE(head.find("upnp:event"), std::string::npos);

  Events events;
  subscriber.addObserver(sid, &events);
  EXPECT_EQ(notify(subscriber, sid), 200);
  ASSERT_EQ(events.count(), 1u);
  EXPECT_EQ(events.received[0].at("TransportState"), "STOPPED");

  // Foreign or missing ids, and broken bodies, are refused and reach nobody.
  EXPECT_EQ(notify(subscriber, "uuid:not-ours"), 412);
  EXPECT_EQ(notify(subscriber, ""), 412);
  EXPECT_EQ(notify(subscriber, sid, "<e:propertyset><e:property>"), 400);
  std::string huge = kStopped;
  huge.insert(huge.find("<e:property>"), std::string(kMaxXmlBytes, ' '));
  EXPECT_NE(notify(subscriber, sid, huge), 200);
  EXPECT_EQ(events.count(), 1u);

  // Without the observer the subscription stays but events go nowhere.
  subscriber.removeObserver(sid, &events);
  EXPECT_EQ(notify(subscriber, sid), 200);
  EXPECT_EQ(events.count(), 1u);
  subscriber.stop();
  setLogEnabled(true);
}

// A renderer's AVTransport is subscribed on first use only; later uses get the same id.
TEST(Gena, ControlPointSubscribesAServiceOnce) {
  setLogEnabled(false);
  FakePublisher publisher;  // answers a single SUBSCRIBE
  ControlPointOptions options;
  options.ssdp_sockets = false;
  options.event_address = "127.0.0.1";
  ControlPoint point(options, nullptr);
  ASSERT_TRUE(point.start());
  UpnpDevice renderer;
  renderer.description.UDN = "uuid:r";
  renderer.description.deviceType = kMediaRendererType;
  renderer.description.services = {{"urn:schemas-upnp-org:service:AVTransport:1", "", "/ctl", "/evt/AVTransport", ""}};
  renderer.base = publisher.url();
  EXPECT_EQ(point.serviceSubscription(renderer, "urn:schemas-upnp-org:service:AVTransport:"), "uuid:sub-1");
  EXPECT_EQ(point.serviceSubscription(renderer, "urn:schemas-upnp-org:service:AVTransport:"), "uuid:sub-1");
  EXPECT_EQ(point.serviceSubscription(renderer, "urn:schemas-upnp-org:service:RenderingControl:"), "");
  point.stop();
  setLogEnabled(true);
}

TEST(Gena, SubscribeFailsCleanly) {
  setLogEnabled(false);
  EventSubscriber subscriber(500, 1800, "127.0.0.1");
  ASSERT_TRUE(subscriber.start());
  EXPECT_EQ(subscriber.subscribe("https://127.0.0.1/evt"), "");
  test::StallingServer silent;
  EXPECT_EQ(subscriber.subscribe(silent.url("evt")), "");  // no answer within the time-out
  setLogEnabled(true);
}

// A TCP connection to 127.0.0.1:port from the loopback address `from`; -1 when it fails.
int connectFrom(const char* from, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in me{};
  me.sin_family = AF_INET;
  inet_pton(AF_INET, from, &me.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// What the server sends before it closes; "(open)" when it has not closed within the 20 s
// receive limit.
std::string readAll(int fd) {
  std::string out;
  char buf[1024];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, size_t(n));
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return "(open)";
  return out;
}

// The event server listens on every interface without any subscription, so anyone on the network
// can connect: a chunked request that never ends in a chunk line or the trailer is dropped once
// the read buffer is full, and one address holding connections open leaves room for others.
TEST(Gena, EventConnectionsAreBoundedInSizeAndNumber) {
  setLogEnabled(false);
  EventSubscriber subscriber(60000, 1800, "0.0.0.0");
  ASSERT_TRUE(subscriber.start());
  const std::string head =
      "NOTIFY /event HTTP/1.1\r\nHOST: x\r\nSID: uuid:x\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  EXPECT_LT(test::sendEndlessRequest(subscriber.port(), head + "1;a=", "bbbbbbbb"), 16u << 20);
  EXPECT_LT(test::sendEndlessRequest(subscriber.port(), head + "4\r\n<a/>\r\n0\r\n", "X-Trailer: v\r\n"), 16u << 20);

  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(connectFrom("127.0.0.1", subscriber.port()));
  const int refused = connectFrom("127.0.0.1", subscriber.port());
  ASSERT_GE(refused, 0);
  EXPECT_EQ(readAll(refused), "");  // closed unanswered
  close(refused);
  const int other = connectFrom("127.0.0.2", subscriber.port());
  ASSERT_GE(other, 0);
  const std::string notify =
      "NOTIFY /event HTTP/1.1\r\nHOST: x\r\nSID: uuid:x\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\n"
      "Content-Length: 0\r\n\r\n";
  send(other, notify.data(), notify.size(), MSG_NOSIGNAL);
  EXPECT_EQ(readAll(other).rfind("HTTP/1.1 412", 0), 0u);
  close(other);
  for (int fd : idle) close(fd);
  subscriber.stop();
  setLogEnabled(true);
}

}  // namespace
}  // namespace velk::platform::net
