#include "network/http_server.h"

#include <boost/asio/ip/v6_only.hpp>

#include <algorithm>

#include "network/http_connection.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"

namespace velk {

namespace net = platform::net;
using boost::asio::ip::tcp;

// Uploads are written here (a device path) unless the owner sets another folder.
static constexpr const char* kDeviceTemporaryDirectory = "/tmp";
// How long accepting pauses after an accept failed.
static constexpr std::chrono::milliseconds kAcceptPause{100};

HTTPServer::HTTPServer() : loop_(platform::MainLoop::main()) {}

HTTPServer::~HTTPServer() {
  stop();
  *alive_ = false;
}

void HTTPServer::setType(const std::string& type) {
  if (type != type_) type_ = type;
}
void HTTPServer::setName(const std::string& name) {
  if (name != name_) name_ = name;
}
void HTTPServer::setDomain(const std::string& domain) {
  if (domain != domain_) domain_ = domain;
}
void HTTPServer::setDocumentRoot(const std::string& path) {
  if (path != document_root_) document_root_ = path;
}

std::string HTTPServer::temporaryDirectory() const {
  return temporary_directory_.empty() ? platform::hostPath(kDeviceTemporaryDirectory)
                                      : temporary_directory_;
}

bool HTTPServer::start(std::string* error) {
  if (acceptor_) stop();
  boost::system::error_code ec;
  auto acceptor = std::make_unique<tcp::acceptor>(loop_.io());
  auto listen = [&](const tcp::endpoint& endpoint) {
    ec.clear();
    acceptor = std::make_unique<tcp::acceptor>(loop_.io());
    acceptor->open(endpoint.protocol(), ec);
    if (!ec && endpoint.protocol() == tcp::v6())
      acceptor->set_option(boost::asio::ip::v6_only(false), ec);
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(boost::asio::socket_base::max_listen_connections, ec);
    return !ec;
  };
  // Both address families through one IPv6 socket where the host has IPv6, else IPv4 only.
  if (!listen(tcp::endpoint(tcp::v6(), port_)) && ec != boost::asio::error::address_in_use)
    listen(tcp::endpoint(tcp::v4(), port_));
  if (ec) {
    std::string text = ec.message();
    logf("Failed to start HTTP Server: %s", text.c_str());
    if (error) *error = text;
    return false;
  }
  port_ = acceptor->local_endpoint(ec).port();
  acceptor_ = std::move(acceptor);
  logf("Started HTTP server on port %hu", port_);

  if (!type_.empty()) {
    net_service_ = std::make_unique<net::NetService>(domain_, type_, name_, port_);
    net_service_->setDelegate(this);
    net_service_->publish();
  }
  acceptNext();
  return true;
}

void HTTPServer::setMaxConnections(size_t count) {
  max_connections_ = std::max<size_t>(count, 1);
  acceptNext();
}

void HTTPServer::acceptNext() {
  if (!acceptor_ || accept_pending_ || connections_.size() >= max_connections_) return;
  accept_pending_ = true;
  acceptor_->async_accept([this, alive = alive_, generation = accept_generation_](
                              const boost::system::error_code& ec, tcp::socket socket) {
    if (!*alive || generation != accept_generation_) return;
    accept_pending_ = false;
    if (!acceptor_ || ec == boost::asio::error::operation_aborted) return;
    if (ec) {
      if (ec == boost::asio::error::connection_aborted) {
        acceptNext();  // that client gave up; the next one may be waiting
      } else {
        pauseAccepting(ec);
      }
      return;
    }
    if (accept_error_logged_) {
      logf("Accepting connections again");
      accept_error_logged_ = false;
    }
    auto connection = std::make_shared<HTTPConnection>(std::move(socket), this);
    connections_.push_back(connection);
    connection->start();
    acceptNext();
  });
}

void HTTPServer::pauseAccepting(const boost::system::error_code& ec) {
  if (!accept_error_logged_) {
    logf("Accepting a connection failed: %s; retrying every %lld ms", ec.message().c_str(),
         static_cast<long long>(kAcceptPause.count()));
    accept_error_logged_ = true;
  }
  if (!accept_pause_) accept_pause_ = std::make_unique<boost::asio::steady_timer>(loop_.io());
  accept_pending_ = true;
  accept_pause_->expires_after(kAcceptPause);
  accept_pause_->async_wait([this, alive = alive_, generation = accept_generation_](
                                const boost::system::error_code& wait_ec) {
    if (!*alive || generation != accept_generation_) return;
    accept_pending_ = false;
    if (!wait_ec) acceptNext();
  });
}

bool HTTPServer::stop() {
  if (net_service_) {
    net_service_->setDelegate(nullptr);
    net_service_->stop();
    net_service_.reset();
  }
  if (acceptor_) {
    boost::system::error_code ec;
    acceptor_->close(ec);
    acceptor_.reset();
  }
  if (accept_pause_) accept_pause_->cancel();
  ++accept_generation_;  // handlers still queued belong to the old socket
  accept_pending_ = false;
  accept_error_logged_ = false;
  auto connections = std::move(connections_);
  connections_.clear();
  for (auto& connection : connections) connection->abort();
  return true;
}

void HTTPServer::connectionDidDie(HTTPConnection* connection) {
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [connection](const auto& c) { return c.get() == connection; }),
                     connections_.end());
  acceptNext();  // resumes when the cap had stopped accepting
}

void HTTPServer::netServiceDidPublish(net::NetService& service) {
  const auto& info = service.info();
  logf("Bonjour Service Published: domain(%s) type(%s) name(%s)", info.domain.c_str(),
       info.type.c_str(), info.name.c_str());
}

void HTTPServer::netServiceDidNotPublish(net::NetService& service, const net::ErrorDict& error) {
  const auto& info = service.info();
  logf("Failed to Publish Service: domain(%s) type(%s) name(%s)", info.domain.c_str(),
       info.type.c_str(), info.name.c_str());
  logf("Error Dict: %s", net::describeErrorDict(error).c_str());
}

}  // namespace velk
