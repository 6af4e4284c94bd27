// The FTP service: a listening socket on the main loop, the command table, the passive-port
// generator and the list of live client connections. Sessions start in the root folder (a device
// path, normally the media home) and may walk anywhere below the device root, which is the
// service's "/" (FTPRoot keeps every path inside it).
//
// Main loop only (MainLoop::main() at construction).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "network/ftp_root.h"
#include "network/listen_socket.h"

namespace velk {

namespace platform {
class MainLoop;
}

class FTPConnection;

// Told after a completed upload, a successful delete and a successful rename.
class FTPServerNotify {
 public:
  virtual ~FTPServerNotify() = default;
  virtual void didReceiveFileListChanged() = 0;
};

class FTPServer {
 public:
  static constexpr uint16_t kDefaultPort = 2121;

  // root_folder: the device path where sessions start. notify is not owned and may be null.
  // device_root: the host folder standing for "/" (platform::deviceRoot() when empty).
  FTPServer(uint16_t port, const std::string& root_folder, FTPServerNotify* notify,
            const std::string& device_root = {});
  // Stops the service.
  ~FTPServer();
  FTPServer(const FTPServer&) = delete;
  FTPServer& operator=(const FTPServer&) = delete;

  // Listens on the port (0: any free one) on all interfaces. False, with the reason, on failure.
  // Then removes, on a thread of its own, the upload files a killed server left below the device
  // root.
  bool start(std::string* error = nullptr);
  // Why the last start() failed (address_in_use: another program holds the port); clear after
  // a successful one.
  const boost::system::error_code& startError() const { return start_error_; }
  // Closes the listening socket and every client connection; ends the sweep of upload files.
  void stop();
  bool isRunning() const { return accept_loop_.isOpen(); }
  uint16_t port() const { return port_; }
  const std::string& rootFolder() const { return root_folder_; }
  const FTPRoot& root() const { return root_; }
  size_t numberOfConnections() const { return connections_.size(); }
  // Sessions in all (256 unless set) and from one client address (16); a client beyond either
  // gets "421" and is closed.
  void setMaxConnections(size_t count) { accept_loop_.setMaxConnections(count); }
  void setMaxConnectionsPerAddress(size_t count) { accept_loop_.setMaxConnectionsPerAddress(count); }

  // When every place is held, a newcomer makes room by ending the session idle longest (no
  // command line nor data for this long; "421 Timeout."); sessions have no time limit otherwise.
  static constexpr int64_t kDefaultIdleLimit_ms = 60000;
  void setIdleLimit_ms(int64_t limit_ms) { idle_limit_ms_ = limit_ms; }

  // A transfer that moves no byte this long is aborted (426); one that keeps moving has no limit.
  static constexpr std::chrono::milliseconds kDefaultTransferIdleLimit{60000};
  void setTransferIdleLimit(std::chrono::milliseconds limit) { transfer_idle_limit_ = limit; }
  std::chrono::milliseconds transferIdleLimit() const { return transfer_idle_limit_; }

  // The handler name the command table gives a lower-case command word; nothing when missing.
  std::optional<std::string> handlerForCommand(const std::string& key) const;
  // Loads the table from a property list file (a dictionary of word to handler name); a missing
  // or unreadable file leaves the table empty and is logged.
  void loadCommandTable(const std::string& path);

  // The next passive port to try (1024..65535), from one generator seeded when the service was
  // made; reseeding makes the draws repeatable (tests).
  uint16_t drawPassivePort();
  void seedPassivePorts(uint32_t seed) { passive_ports_.seed(seed); }

  FTPServerNotify* notify() const { return notify_; }

 private:
  friend class FTPConnection;
  void connectionDidEnd(FTPConnection* connection);
  // Ends the session idle longest when it has been idle over the limit; true when one ended.
  bool endIdleSession();
  void fileListChanged();

  platform::MainLoop& loop_;
  uint16_t port_;
  boost::system::error_code start_error_;
  std::string root_folder_;
  FTPRoot root_;
  FTPServerNotify* notify_;  // not owned
  std::map<std::string, std::string> commands_;
  int64_t idle_limit_ms_ = kDefaultIdleLimit_ms;
  std::chrono::milliseconds transfer_idle_limit_ = kDefaultTransferIdleLimit;
  std::mt19937 passive_ports_;
  std::vector<std::shared_ptr<FTPConnection>> connections_;
  AcceptLoop accept_loop_;
  std::map<const FTPConnection*, AcceptLoop::Slot> slots_;  // one per entry of connections_
  // The sweep of left-over upload files; both fields belong to the main loop, the thread reads
  // the flag only.
  std::atomic<bool> stop_sweep_{false};
  std::thread sweep_;
};

}  // namespace velk
