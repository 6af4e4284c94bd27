// Bonjour service publication, shaped like the platform's net service object.
//
// A NetService names one service (domain, type, name, port); publish() hands it to a backend and
// reports the outcome to the delegate on the main loop: netServiceDidPublish or
// netServiceDidNotPublish with an error dictionary. stop() withdraws it. The backend comes from a
// process-wide factory: avahi-client by default, a recording fake in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velk::platform::net {

// Error details of a failed publication, printed like the platform's error dictionary.
using ErrorDict = std::map<std::string, std::string>;
std::string describeErrorDict(const ErrorDict& dict);

// Keys of ErrorDict.
inline constexpr const char* kNetServicesErrorCode = "NSNetServicesErrorCode";
inline constexpr const char* kNetServicesErrorText = "NSNetServicesErrorText";

struct ServiceInfo {
  std::string domain;
  std::string type;
  std::string name;
  uint16_t port = 0;
};

class NetService;

class NetServiceDelegate {
 public:
  virtual ~NetServiceDelegate() = default;
  virtual void netServiceDidPublish(NetService& service) = 0;
  virtual void netServiceDidNotPublish(NetService& service, const ErrorDict& error) = 0;
};

// One publication in a backend. Callbacks may come from any thread; NetService moves them to
// the main loop.
class PublicationBackend {
 public:
  using Outcome = std::function<void(bool published, const ErrorDict& error)>;
  virtual ~PublicationBackend() = default;
  // Starts publishing; outcome is called once (from any thread) unless stop() came first.
  virtual void publish(const ServiceInfo& info, Outcome outcome) = 0;
  // Withdraws the service; no outcome is reported afterwards.
  virtual void stop() = 0;
};

using BackendFactory = std::function<std::unique_ptr<PublicationBackend>()>;
// The factory NetService uses; null restores the avahi-client backend.
void setBackendFactory(BackendFactory factory);
std::unique_ptr<PublicationBackend> makeBackend();
std::unique_ptr<PublicationBackend> makeAvahiBackend();

class NetService {
 public:
  NetService(std::string domain, std::string type, std::string name, uint16_t port);
  ~NetService();
  NetService(const NetService&) = delete;
  NetService& operator=(const NetService&) = delete;

  // Not owned; cleared by setDelegate(nullptr).
  void setDelegate(NetServiceDelegate* delegate) { delegate_ = delegate; }
  void publish();
  void stop();

  const ServiceInfo& info() const { return info_; }

 private:
  struct Alive {
    NetService* service;
  };
  ServiceInfo info_;
  NetServiceDelegate* delegate_ = nullptr;
  std::unique_ptr<PublicationBackend> backend_;
  // Outcomes posted to the main loop check this before touching the service.
  std::shared_ptr<Alive> alive_;
};

}  // namespace velk::platform::net
