// The HTTP transfer server: listening socket, Bonjour publication, document root and the list of
// live connections. Everything runs on the main loop (MainLoop::main() at construction).
//
// The server calls the file-service callbacks of its callback object (not owned) and posts the
// upload notifications to HTTPNotificationCenter::defaultCenter().
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "network/listen_socket.h"
#include "platform/net/net_service.h"

namespace velk {

namespace platform {
class MainLoop;
}

class HTTPConnection;
class HTTPFileService;

class HTTPServer : private platform::net::NetServiceDelegate {
 public:
  // Port 0, domain "_velkplayer._tcp", empty type and name, no connections.
  HTTPServer();
  // Stops the server.
  ~HTTPServer() override;
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  void setType(const std::string& type);
  void setPort(uint16_t port) { port_ = port; }
  void setName(const std::string& name);
  void setDomain(const std::string& domain);
  void setDocumentRoot(const std::string& path);
  const std::string& type() const { return type_; }
  uint16_t port() const { return port_; }
  const std::string& name() const { return name_; }
  const std::string& domain() const { return domain_; }
  const std::string& documentRoot() const { return document_root_; }

  // Links the app's built-in "docroot" folder into the app's data folder (replacing an old link)
  // and serves that folder.
  void setupBuiltInDocroot();

  // Listens on the port (all interfaces) and publishes the Bonjour service when a type is set.
  // False, with the reason in error, when the port cannot be bound.
  bool start(std::string* error = nullptr);
  // Why the last start() failed (address_in_use: another program holds the port); clear after
  // a successful one.
  const boost::system::error_code& startError() const { return start_error_; }
  // Withdraws the service, closes the listening socket and drops every connection.
  bool stop();
  bool isRunning() const { return accept_loop_.isOpen(); }

  // The first IPv4 address of the first of the interface names that has one, else of any other
  // non-loopback interface that is up, as dotted decimal; nothing when none.
  std::optional<std::string> hostName() const;
  // The interfaces hostName prefers, in order: $VELK_WIFI_INTERFACES (names separated by ","),
  // else "en0" and "en1".
  static std::vector<std::string> defaultInterfaceNames();
  void setInterfaceNames(std::vector<std::string> names) { interface_names_ = std::move(names); }

  size_t numberOfHTTPConnections() const { return connections_.size(); }

  // At most this many live connections; a further client is answered 503 and closed at once.
  // The default keeps well inside the usual limit of 1024 descriptors.
  static constexpr size_t kDefaultMaxConnections = AcceptLoop::kDefaultMaxConnections;
  void setMaxConnections(size_t count) { accept_loop_.setMaxConnections(count); }
  size_t maxConnections() const { return accept_loop_.maxConnections(); }
  // At most this many of them from one client address; a client beyond that is answered 503
  // and closed at once.
  void setMaxConnectionsPerAddress(size_t count) { accept_loop_.setMaxConnectionsPerAddress(count); }
  size_t maxConnectionsPerAddress() const { return accept_loop_.maxConnectionsPerAddress(); }

  // A connection that has not sent a whole request head this long after it began waiting for
  // one (on connecting, or after its previous reply) is closed.
  static constexpr std::chrono::milliseconds kDefaultRequestHeadLimit{30000};
  void setRequestHeadLimit(std::chrono::milliseconds limit) { request_head_limit_ = limit; }
  std::chrono::milliseconds requestHeadLimit() const { return request_head_limit_; }
  // A request body from which nothing has arrived this long is dropped with its connection (and
  // its upload file); a body that keeps arriving, however slowly, has no time limit.
  static constexpr std::chrono::milliseconds kDefaultBodyIdleLimit{60000};
  void setBodyIdleLimit(std::chrono::milliseconds limit) { body_idle_limit_ = limit; }
  std::chrono::milliseconds bodyIdleLimit() const { return body_idle_limit_; }

  // A reply of which the client takes nothing this long is dropped with its connection; one
  // that keeps being taken, however slowly, has no time limit.
  static constexpr std::chrono::milliseconds kDefaultSendIdleLimit{60000};
  void setSendIdleLimit(std::chrono::milliseconds limit) { send_idle_limit_ = limit; }
  std::chrono::milliseconds sendIdleLimit() const { return send_idle_limit_; }

  void setFileService(HTTPFileService* service) { file_service_ = service; }
  HTTPFileService* fileService() const { return file_service_; }

  // Where uploads are written before they are handed over (host path, created when needed);
  // the device's "/tmp" unless set.
  void setTemporaryDirectory(const std::string& path) { temporary_directory_ = path; }
  std::string temporaryDirectory() const;

 private:
  friend class HTTPConnection;
  void connectionDidDie(HTTPConnection* connection);

  void netServiceDidPublish(platform::net::NetService& service) override;
  void netServiceDidNotPublish(platform::net::NetService& service,
                               const platform::net::ErrorDict& error) override;

  platform::MainLoop& loop_;
  std::unique_ptr<platform::net::NetService> net_service_;
  std::string domain_ = "_velkplayer._tcp";
  std::string type_;
  std::string name_;
  uint16_t port_ = 0;
  boost::system::error_code start_error_;
  std::string document_root_;
  std::string temporary_directory_;
  std::vector<std::shared_ptr<HTTPConnection>> connections_;
  AcceptLoop accept_loop_;
  std::map<const HTTPConnection*, AcceptLoop::Slot> slots_;  // one per entry of connections_
  std::chrono::milliseconds request_head_limit_ = kDefaultRequestHeadLimit;
  std::chrono::milliseconds body_idle_limit_ = kDefaultBodyIdleLimit;
  std::chrono::milliseconds send_idle_limit_ = kDefaultSendIdleLimit;
  std::vector<std::string> interface_names_ = defaultInterfaceNames();
  HTTPFileService* file_service_ = nullptr;
};

}  // namespace velk
