// Service publication: outcomes reach the delegate on the main loop; the avahi backend reports a
// failure (no daemon here, or the refused domain) instead of hanging.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/runloop.h"
#include "platform/net/net_service.h"
#include "platform/net/recording_backend.h"

namespace velk::platform::net {
namespace {

// Keeps each outcome callback in arrival order and the error dictionary of the latest failure, so
// tests can check both order and text.
struct RecordingDelegate : NetServiceDelegate {
  std::vector<std::string> calls;
  ErrorDict error;
  void netServiceDidPublish(NetService&) override { calls.push_back("published"); }
  void netServiceDidNotPublish(NetService&, const ErrorDict& e) override {
    calls.push_back("failed");
    error = e;
  }
};

TEST(NetService, OutcomeArrivesOnTheLoopNotInsidePublish) {
  ScopedMainLoop loop;
  RecordingPublications publications;
  RecordingDelegate delegate;
  NetService service("_velkplayer._tcp", "_http._tcp.", "Velk", 8080);
  service.setDelegate(&delegate);
  // The delegate is still untouched right after publish, so the outcome must wait for the loop
  // turn below.
  service.publish();
  EXPECT_TRUE(delegate.calls.empty());
  loop->runOnce();
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"published"});

  // With the outcome set to fail, the next publish is expected to reach the delegate as a failure
  // carrying this text.
  publications.setOutcome(false, "Not supported");
  service.publish();
  loop->runOnce();
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"published", "failed"}));
  EXPECT_EQ(delegate.error[kNetServicesErrorText], "Not supported");
  // The failure dictionary also carries error code -1, and this is its expected text form.
  EXPECT_EQ(describeErrorDict(delegate.error),
            "{NSNetServicesErrorCode = -1; NSNetServicesErrorText = Not supported;}");

  auto events = publications.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0].what, "publish");
  // The first constructor argument is recorded as the domain and the second as the type.
  EXPECT_EQ(events[0].info.domain, "_velkplayer._tcp");
  EXPECT_EQ(events[0].info.type, "_http._tcp.");
  EXPECT_EQ(events[0].info.name, "Velk");
  EXPECT_EQ(events[0].info.port, 8080);
}

// The service is destroyed in the inner scope, and the loop is turned once more afterwards so a
// late outcome would still show up.
TEST(NetService, StopBeforeTheOutcomeSilencesIt) {
  ScopedMainLoop loop;
  RecordingPublications publications;
  RecordingDelegate delegate;
  {
    NetService service("d", "t", "n", 1);
    service.setDelegate(&delegate);
    service.publish();
    service.stop();
    loop->runOnce();
  }
  loop->runOnce();
  EXPECT_TRUE(delegate.calls.empty());
  auto events = publications.events();
  // Exactly two events are expected: the publish and then the stop.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].what, "stop");
}

TEST(NetService, AvahiReportsAFailureForTheServiceDomain) {
  ScopedMainLoop loop;
  RecordingDelegate delegate;
  // No recording backend is set up here, so the real backend answers.
  NetService service("_velkplayer._tcp", "_http._tcp.", "Velk test", 1);
  service.setDelegate(&delegate);
  service.publish();
  // Without a daemon avahi-client fails at once; with one, the domain is refused.
  ASSERT_TRUE(loop->runUntil([&] { return !delegate.calls.empty(); }, 10000));
  EXPECT_EQ(delegate.calls, std::vector<std::string>{"failed"});
  EXPECT_FALSE(delegate.error[kNetServicesErrorText].empty());
  service.stop();
}

}  // namespace
}  // namespace velk::platform::net
