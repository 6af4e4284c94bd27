/*
 * Holds the process-wide backend factory and drives one publication per NetService: publish()
 * stops any earlier one, builds a backend and forwards its outcome to the main loop, where a weak
 * handle decides whether the service still exists.
 */
#include "platform/net/net_service.h"

#include <mutex>

#include "platform/core/runloop.h"

namespace velk::platform::net {

namespace {
std::mutex g_factory_mutex;  // guards g_factory
BackendFactory g_factory;
}  // namespace

std::string describeErrorDict(const ErrorDict& dict) {
  std::string out = "{";
  for (const auto& [key, value] : dict) {
    out += key;
    out += " = ";
    out += value;
    out += "; ";
  }
  // Drops the last space, giving "{a = 1; b = 2;}"; an empty dictionary gives "{}".
  if (out.size() > 1) out.pop_back();
  out += "}";
  return out;
}

void setBackendFactory(BackendFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  g_factory = std::move(factory);
}

std::unique_ptr<PublicationBackend> makeBackend() {
  BackendFactory factory;
  {
    std::lock_guard<std::mutex> lock(g_factory_mutex);
    // Copied under the lock and called outside it, so a factory may itself call setBackendFactory
    // without deadlock.
    factory = g_factory;
  }
  return factory ? factory() : makeAvahiBackend();
}

NetService::NetService(std::string domain, std::string type, std::string name, uint16_t port)
    : info_{std::move(domain), std::move(type), std::move(name), port} {}

NetService::~NetService() { stop(); }

void NetService::publish() {
  stop();
  backend_ = makeBackend();
  alive_ = std::make_shared<Alive>(Alive{this});
  std::weak_ptr<Alive> weak = alive_;
  MainLoop* loop = &MainLoop::main();
  // Captures the loop and a weak handle, not this: the outcome may arrive on any thread after the
  // service is gone, and stop() resets alive_, so posts already queued then do nothing.
  backend_->publish(info_, [loop, weak](bool published, const ErrorDict& error) {
    loop->post([weak, published, error] {
      auto alive = weak.lock();
      if (!alive) return;
      NetService& service = *alive->service;
      if (!service.delegate_) return;
      if (published)
        service.delegate_->netServiceDidPublish(service);
      else
        service.delegate_->netServiceDidNotPublish(service, error);
    });
  });
}

void NetService::stop() {
  alive_.reset();
  if (backend_) {
    backend_->stop();
    backend_.reset();
  }
}

}  // namespace velk::platform::net
