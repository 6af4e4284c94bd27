// Publication through avahi-client on avahi's own poll thread. Without a running daemon (or a
// system bus) the client cannot be made and the failure is reported at once; avahi also refuses
// domains it does not serve (such as "_velkplayer._tcp") with "Not supported".
#include <mutex>
#include <string>

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include "platform/net/net_service.h"

namespace velk::platform::net {

namespace {

// avahi wants names without the trailing dot the platform's service types carry.
std::string withoutTrailingDot(std::string s) {
  while (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

class AvahiBackend : public PublicationBackend {
 public:
  ~AvahiBackend() override { stop(); }

  void publish(const ServiceInfo& info, Outcome outcome) override {
    info_ = info;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outcome_ = std::move(outcome);
    }
    poll_ = avahi_threaded_poll_new();
    if (!poll_) {
      report(false, AVAHI_ERR_NO_MEMORY);
      return;
    }
    int error = 0;
    client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), &clientChanged,
                               this, &error);
    if (!client_) {
      report(false, error);
      return;
    }
    if (avahi_threaded_poll_start(poll_) < 0) {
      report(false, AVAHI_ERR_FAILURE);
      return;
    }
    started_ = true;
  }

  void stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outcome_ = nullptr;
    }
    if (poll_ && started_) avahi_threaded_poll_stop(poll_);
    started_ = false;
    if (group_) avahi_entry_group_free(group_);
    group_ = nullptr;
    if (client_) avahi_client_free(client_);
    client_ = nullptr;
    if (poll_) avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
  }

 private:
  // Runs on the poll thread (or inside avahi_client_new on the caller's).
  static void clientChanged(AvahiClient* client, AvahiClientState state, void* self_ptr) {
    auto* self = static_cast<AvahiBackend*>(self_ptr);
    if (state == AVAHI_CLIENT_S_RUNNING) {
      self->addService(client);
    } else if (state == AVAHI_CLIENT_FAILURE) {
      self->report(false, avahi_client_errno(client));
    }
  }

  static void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self_ptr) {
    auto* self = static_cast<AvahiBackend*>(self_ptr);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
      self->report(true, 0);
    } else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) {
      self->report(false, avahi_client_errno(avahi_entry_group_get_client(group)));
    }
  }

  void addService(AvahiClient* client) {
    if (group_) return;
    group_ = avahi_entry_group_new(client, &groupChanged, this);
    if (!group_) {
      report(false, avahi_client_errno(client));
      return;
    }
    std::string name = info_.name;
    if (name.empty()) {
      const char* host = avahi_client_get_host_name(client);
      name = host ? host : "velkplayer";
    }
    std::string type = withoutTrailingDot(info_.type);
    std::string domain = withoutTrailingDot(info_.domain);
    int ret = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                            AvahiPublishFlags(0), name.c_str(), type.c_str(),
                                            domain.empty() ? nullptr : domain.c_str(), nullptr,
                                            info_.port, nullptr);
    if (ret < 0) {
      report(false, ret);
      return;
    }
    ret = avahi_entry_group_commit(group_);
    if (ret < 0) report(false, ret);
  }

  void report(bool published, int error) {
    Outcome outcome;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      outcome = std::move(outcome_);
      outcome_ = nullptr;
    }
    if (!outcome) return;
    ErrorDict dict;
    if (!published) {
      dict[kNetServicesErrorCode] = std::to_string(error);
      dict[kNetServicesErrorText] = avahi_strerror(error);
    }
    outcome(published, dict);
  }

  ServiceInfo info_;
  std::mutex mutex_;  // guards outcome_ (reported once, from either thread)
  Outcome outcome_;
  AvahiThreadedPoll* poll_ = nullptr;
  AvahiClient* client_ = nullptr;
  AvahiEntryGroup* group_ = nullptr;  // touched on the poll thread while it runs
  bool started_ = false;
};

}  // namespace

std::unique_ptr<PublicationBackend> makeAvahiBackend() { return std::make_unique<AvahiBackend>(); }

}  // namespace velk::platform::net
