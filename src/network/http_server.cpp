/*
 * Runs the transfer server on the main loop. The AcceptLoop accepts sockets, and the constructor's
 * callback wraps each one in an HTTPConnection, kept alive in connections_ and paired with its
 * accept slot in slots_. connectionDidDie removes both entries. start binds the port and, when a
 * type is set, publishes a Bonjour service whose delegate callbacks only log. stop withdraws the
 * service and aborts every connection.
 */
#include "network/http_server.h"

#include <algorithm>

#include "network/http_connection.h"
#include "network/http_reply.h"
#include "network/listen_socket.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"

namespace velk {

namespace net = platform::net;
using boost::asio::ip::tcp;

// Uploads are written here (a device path) unless the owner sets another folder.
static constexpr const char* kDeviceTemporaryDirectory = "/tmp";

HTTPServer::HTTPServer()
    : loop_(platform::MainLoop::main()),
      accept_loop_(
          loop_.io(),
          [this](tcp::socket socket, AcceptLoop::Slot slot) {
            // slots_ is keyed by the raw pointer, so connectionDidDie, given only that pointer,
            // can find both entries.
            auto connection = std::make_shared<HTTPConnection>(std::move(socket), this);
            connections_.push_back(connection);
            slots_.emplace(connection.get(), std::move(slot));
            connection->start();
          },
          // To a client beyond either cap.
          [](AcceptLoop::RefusalReason) {
            ReplyHead head(503);
            // The refusal is an empty 503 reply marked Connection: close.
            head.add("Content-Length", "0").addDateAndAcceptRanges().add("Connection", "close");
            return head.text();
          }) {}

HTTPServer::~HTTPServer() {
  stop();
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
  // An empty path means none was set, and the device "/tmp" is mapped to a host path.
  return temporary_directory_.empty() ? platform::hostPath(kDeviceTemporaryDirectory)
                                      : temporary_directory_;
}

bool HTTPServer::start(std::string* error) {
  // Starting a server that is already open first drops its service and connections.
  if (accept_loop_.isOpen()) stop();
  // start_error_ itself is passed to the loop, so startError() shows what this call reported.
  boost::system::error_code& ec = start_error_;
  if (!accept_loop_.start(port_, ec)) {
    std::string text = ec.message();
    logf("Failed to start HTTP Server: %s", text.c_str());
    if (error) *error = text;
    return false;
  }
  // port_ takes the port the loop reports, and that port is the one published below.
  port_ = accept_loop_.port();
  logf("Started HTTP server on port %hu", port_);

  if (!type_.empty()) {
    net_service_ = std::make_unique<net::NetService>(domain_, type_, name_, port_);
    // The delegate is set before publish, so the publish result reaches the logging callbacks.
    net_service_->setDelegate(this);
    net_service_->publish();
  }
  return true;
}

bool HTTPServer::stop() {
  if (net_service_) {
    // The delegate is cleared first, so stopping the service calls nothing on the server.
    net_service_->setDelegate(nullptr);
    net_service_->stop();
    net_service_.reset();
  }
  accept_loop_.stop();
  // The move and clear leave connections_ empty (a moved-from vector's state is unspecified). If
  // abort leads back into connectionDidDie, it finds nothing to remove, and the local vector keeps
  // each connection alive until its abort returns.
  auto connections = std::move(connections_);
  connections_.clear();
  slots_.clear();
  for (auto& connection : connections) connection->abort();
  return true;
}

void HTTPServer::connectionDidDie(HTTPConnection* connection) {
  // A pointer that is not listed changes nothing; removing the entry drops the server's shared_ptr
  // to the connection.
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [connection](const auto& c) { return c.get() == connection; }),
                     connections_.end());
  slots_.erase(connection);  // its place is free for a newcomer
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
