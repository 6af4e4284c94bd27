/*
 * Runs the FTP service on the main loop. The accept loop hands each new socket to a fresh
 * FTPConnection, kept in connections_ with its accept-loop slot in slots_ under the same pointer;
 * connectionDidEnd and endIdleSession remove both together. When every place is held, the accept
 * loop asks endIdleSession to make room. start listens and then launches a thread that sweeps
 * stale upload files, and stop ends that thread before closing the listener and aborting each
 * session.
 */
#include "network/ftp_server.h"

#include <algorithm>
#include <chrono>

#include "network/builtin_docroot.h"
#include "network/ftp_connection.h"
#include "network/ftp_upload_files.h"
#include "network/listen_socket.h"
#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"
#include "platform/fs/file_manager.h"
#include "platform/plist/plist.h"

namespace velk {

using boost::asio::ip::tcp;

namespace {
constexpr const char* kCommandTableResource = "ftp_commands.plist";

std::string standardizedRootFolder(const std::string& folder) {
  // A folder that cannot be formed as a device path falls back to "/".
  return ftpDevicePath("/", folder).value_or("/");
}
}  // namespace

FTPServer::FTPServer(uint16_t port, const std::string& root_folder, FTPServerNotify* notify,
                     const std::string& device_root)
    : loop_(platform::MainLoop::main()),
      port_(port),
      root_folder_(standardizedRootFolder(root_folder)),
      root_(device_root.empty() ? platform::deviceRoot() : device_root),
      notify_(notify),
      passive_ports_(uint32_t(std::random_device{}()) ^
                     uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())),
      accept_loop_(
          loop_.io(),
          [this](boost::asio::ip::tcp::socket socket, AcceptLoop::Slot slot) {
            auto connection = std::make_shared<FTPConnection>(std::move(socket), this);
            connections_.push_back(connection);
            // Keyed by the raw pointer so that connectionDidEnd can drop the slot with the pointer
            // it is given.
            slots_.emplace(connection.get(), std::move(slot));
            // Started only after both records exist, so a session that ends at once finds them to
            // remove.
            connection->start();
          },
          // In place of the greeting, to a client beyond either cap.
          [](AcceptLoop::RefusalReason reason) {
            return std::string(reason == AcceptLoop::RefusalReason::AddressFull
                                   ? "421 Too many connections from your address.\r\n"
                                   : "421 Too many connections; try again later.\r\n");
          }) {
  accept_loop_.setMakeRoom([this] { return endIdleSession(); });
  loadCommandTable(builtInResourcePath(kCommandTableResource));
}

FTPServer::~FTPServer() {
  stop();
}

void FTPServer::loadCommandTable(const std::string& path) {
  commands_.clear();
  std::error_code ec;
  // Reads at most 1 MiB (1 << 20 bytes).
  auto bytes = platform::fs::host::readFile(path, ec, 1 << 20);
  auto table = bytes ? platform::plist::parse(*bytes) : std::nullopt;
  // The table was cleared first, so a failed load leaves no commands at all.
  if (!table || table->kind != platform::plist::Value::Kind::Dict) {
    logf("ftp_commands.plist missing");
    return;
  }
  for (const auto& [word, handler] : table->dict)
    if (handler.kind == platform::plist::Value::Kind::String) commands_[word] = handler.text;
}

std::optional<std::string> FTPServer::handlerForCommand(const std::string& key) const {
  auto it = commands_.find(key);
  if (it == commands_.end()) return std::nullopt;
  return it->second;
}

uint16_t FTPServer::drawPassivePort() {
  // The range is inclusive at both ends, so ports below 1024 are never drawn.
  std::uniform_int_distribution<int> ports(1024, 65535);
  return uint16_t(ports(passive_ports_));
}

bool FTPServer::start(std::string* error) {
  // A restart stops first, which also aborts every session.
  if (accept_loop_.isOpen()) stop();
  boost::system::error_code& ec = start_error_;
  if (!accept_loop_.start(port_, ec)) {
    logf("Failed to start the FTP server on port %u: %s", unsigned(port_), ec.message().c_str());
    if (error) *error = ec.message();
    return false;
  }
  // With port 0 this records the port actually bound.
  port_ = accept_loop_.port();
  logf("Started FTP server on port %u in %s", unsigned(port_), root_folder_.c_str());
  stop_sweep_ = true;
  if (sweep_.joinable()) sweep_.join();
  stop_sweep_ = false;
  // The folder is captured by value, so the thread reads no member but the flag.
  sweep_ = std::thread([this, folder = root_.hostFolder()] {
    removeStaleFTPUploads(folder, stop_sweep_);
  });
  return true;
}

void FTPServer::stop() {
  // The flag is set and the thread joined first; the sweep checks the flag at each entry it walks.
  stop_sweep_ = true;
  if (sweep_.joinable()) sweep_.join();
  accept_loop_.stop();
  // Moved out so that, if an abort leads to connectionDidEnd, it finds an empty list instead of
  // changing the one being walked; the clear puts the moved-from vector in a known empty state.
  auto connections = std::move(connections_);
  connections_.clear();
  slots_.clear();
  for (auto& connection : connections) connection->abort();
}

void FTPServer::connectionDidEnd(FTPConnection* connection) {
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [connection](const auto& c) { return c.get() == connection; }),
                     connections_.end());
  slots_.erase(connection);  // its place is free for a newcomer
}

bool FTPServer::endIdleSession() {
  auto idlest = std::min_element(connections_.begin(), connections_.end(),
                                 [](const auto& a, const auto& b) {
                                   return a->lastActivity_ms() < b->lastActivity_ms();
                                 });
  // With a 60000 ms limit, a session last active at 30000 is ended at 100000 (idle 70000) but not
  // at 90000 (idle 60000).
  if (idlest == connections_.end() || loop_.now() - (*idlest)->lastActivity_ms() <= idle_limit_ms_)
    return false;
  // The local copy keeps the session alive through timeOut after it has left the list.
  std::shared_ptr<FTPConnection> connection = *idlest;
  connections_.erase(idlest);
  slots_.erase(connection.get());  // its place is free for the newcomer
  connection->timeOut([this](boost::asio::ip::tcp::socket socket, const std::string& bytes) {
    accept_loop_.dismiss(std::move(socket), bytes);
  });
  return true;
}

void FTPServer::fileListChanged() {
  if (notify_) notify_->didReceiveFileListChanged();
}

}  // namespace velk
