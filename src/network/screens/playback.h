// The chosen media server and media renderer, one for the process. Choosing a renderer subscribes
// to its AVTransport events (once per renderer, on the calling thread) and observes them; the
// renderer chosen before stops being observed, its subscription stays. A "STOPPED" transport
// state is logged; nothing is ever sent to the renderer.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/control_point.h"
#include "platform/net/gena.h"

namespace velk {

class PlayBack : public platform::net::ServiceEventObserver {
 public:
  using Device = std::shared_ptr<const platform::net::UpnpDevice>;

  static PlayBack& GetInstance();

  // Main thread.
  void setRenderer(Device renderer);
  void setServer(Device server);
  Device renderer() const;
  Device server() const;
  // The AVTransport subscription observed now, "" when none.
  std::string observedSubscription() const;

  // Event thread: events of subscriptions other than the observed one are ignored.
  void serviceEvent(const std::string& sid, const platform::net::StateVariables& variables) override;

  // Never filled: nothing is played on a renderer.
  std::vector<std::string> playlist;
  int pos = 0;

 private:
  PlayBack() = default;

  mutable std::mutex mutex_;  // guards renderer_, server_, observed_sid_
  Device renderer_;
  Device server_;
  std::string observed_sid_;
};

}  // namespace velk
