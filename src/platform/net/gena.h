// GENA event subscriptions: SUBSCRIBE (synchronous, with renewal) and the NOTIFY server that
// receives the events. Events are accepted only for subscription ids this subscriber holds; they
// reach the observers of that subscription, as state variables, on the event thread. Event
// connections are bounded in number (in all and per address), in time and in size.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/peer_log_limiter.h"
#include "platform/net/upnp_xml.h"

namespace velk::platform::net {

class ServiceEventObserver {
 public:
  virtual ~ServiceEventObserver() = default;
  // Event thread.
  virtual void serviceEvent(const std::string& sid, const StateVariables& variables) = 0;
};

class EventSubscriber {
 public:
  // timeout_ms bounds each SUBSCRIBE; subscriptions ask for timeout_s and renew at half of what
  // the publisher granted.
  // The NOTIFY server listens on bind_address ("0.0.0.0": every interface).
  explicit EventSubscriber(int64_t timeout_ms = 15000, int64_t subscription_s = 1800,
                           std::string bind_address = "0.0.0.0");
  ~EventSubscriber();
  EventSubscriber(const EventSubscriber&) = delete;
  EventSubscriber& operator=(const EventSubscriber&) = delete;

  // Opens the NOTIFY server on an ephemeral port and starts the event thread.
  bool start();
  void stop();
  uint16_t port() const { return port_; }

  // Subscribes to the events at event_url (synchronous). The subscription id, or "" on failure.
  std::string subscribe(const std::string& event_url);
  void addObserver(const std::string& sid, ServiceEventObserver* observer);
  // The subscription itself stays.
  void removeObserver(const std::string& sid, ServiceEventObserver* observer);

  // Answers one NOTIFY as the server does: 200 when delivered, 412 for an unknown subscription or
  // a wrong NT/NTS, 400 for a body that is not an event. peer (the sender's address) keys the
  // rate limit of the log lines refusals write.
  int handleNotify(const std::string& sid, const std::string& nt, const std::string& nts, const std::string& body,
                   const std::string& peer = {});

 private:
  struct Subscription {
    std::string event_url;
    int64_t granted_s = 0;
    std::vector<ServiceEventObserver*> observers;
  };
  struct Server;

  void scheduleRenewal(const std::string& sid, int64_t granted_s);
  void renew(const std::string& sid);

  const int64_t timeout_ms_;
  const int64_t subscription_s_;
  const std::string bind_address_;
  std::mutex mutex_;  // guards subscriptions_
  std::map<std::string, Subscription> subscriptions_;
  PeerLogLimiter refusals_;      // log lines of refused connections and events
  HttpCancel requests_cancel_;   // SUBSCRIBE requests under way; cancelled by stop()
  std::unique_ptr<Server> server_;
  std::thread thread_;
  uint16_t port_ = 0;
};

}  // namespace velk::platform::net
