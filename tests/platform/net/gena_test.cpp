// Event subscriptions over loopback: SUBSCRIBE to a fake publisher, then NOTIFY requests to our
// event server with our id, a foreign id and after the observer left.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/net/control_point.h"
#include "platform/net/gena.h"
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

}  // namespace
}  // namespace velk::platform::net
