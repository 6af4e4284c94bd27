#include "network/screens/playback.h"

#include "network/screens/upnp_control_point.h"
#include "platform/core/log.h"

namespace velk {

namespace {
constexpr const char* kAvTransportType = "urn:schemas-upnp-org:service:AVTransport:";
}  // namespace

PlayBack& PlayBack::GetInstance() {
  static PlayBack* instance = new PlayBack();
  return *instance;
}

void PlayBack::setRenderer(Device renderer) {
  auto& point = upnpControlPoint();
  std::string previous;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    previous = std::move(observed_sid_);
    observed_sid_.clear();
    renderer_ = renderer;
  }
  if (!previous.empty()) point.events().removeObserver(previous, this);
  if (!renderer) return;
  // The first use subscribes synchronously; later uses reuse the subscription.
  const std::string sid = point.serviceSubscription(*renderer, kAvTransportType);
  if (sid.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (renderer_ != renderer) return;  // another renderer was chosen meanwhile
    observed_sid_ = sid;
  }
  point.events().addObserver(sid, this);
}

void PlayBack::setServer(Device server) {
  std::lock_guard<std::mutex> lock(mutex_);
  server_ = std::move(server);
}

PlayBack::Device PlayBack::renderer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return renderer_;
}

PlayBack::Device PlayBack::server() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return server_;
}

std::string PlayBack::observedSubscription() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return observed_sid_;
}

void PlayBack::serviceEvent(const std::string& sid, const platform::net::StateVariables& variables) {
  {
    // An event already on its way when the renderer changed is not ours any more.
    std::lock_guard<std::mutex> lock(mutex_);
    if (sid != observed_sid_) return;
  }
  auto state = variables.find("TransportState");
  if (state != variables.end() && state->second == "STOPPED")
    logf("Event: 'STOPPED', Play next track of playlist.");
}

}  // namespace velk
