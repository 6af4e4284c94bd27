// Listening TCP sockets for the transfer services, and the loop that accepts their clients.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace velk {

// Listens on the port (0: any free one) for both address families through one IPv6 socket where
// the host has IPv6, else IPv4 only. Null, with the reason in ec, when it cannot.
std::unique_ptr<boost::asio::ip::tcp::acceptor> listenOnAllInterfaces(
    boost::asio::io_context& io, uint16_t port, boost::system::error_code& ec);

// Accepts the clients of one listening socket, one after another, and hands each socket over.
// At most maxConnections() are live at once (the owner tells how many are); further clients wait
// in the listen backlog until the owner calls resume() after one ended. A failed accept (no
// descriptor left, ...) pauses accepting for kAcceptPause and is logged once per episode, so a
// listening socket that stays ready never spins the loop. Used on the io_context's thread only.
class AcceptLoop {
 public:
  static constexpr size_t kDefaultMaxConnections = 256;
  static constexpr std::chrono::milliseconds kAcceptPause{100};
  using Take = std::function<void(boost::asio::ip::tcp::socket)>;
  using LiveCount = std::function<size_t()>;

  AcceptLoop(boost::asio::io_context& io, Take take, LiveCount live_count);
  ~AcceptLoop();
  AcceptLoop(const AcceptLoop&) = delete;
  AcceptLoop& operator=(const AcceptLoop&) = delete;

  // Listens on the port on every interface and starts accepting; false with the reason in ec.
  bool start(uint16_t port, boost::system::error_code& ec);
  // Closes the listening socket; handlers still queued do nothing.
  void stop();
  bool isOpen() const { return acceptor_ != nullptr; }
  // The port listened on (the one chosen when 0 was asked); 0 when closed.
  uint16_t port() const;

  // Accepts again when below the cap and no accept or pause is outstanding.
  void resume();
  void setMaxConnections(size_t count);  // at least 1
  size_t maxConnections() const { return max_connections_; }

 private:
  void pause(const boost::system::error_code& ec);

  boost::asio::io_context& io_;
  Take take_;
  LiveCount live_count_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  boost::asio::steady_timer pause_timer_;
  size_t max_connections_ = kDefaultMaxConnections;
  bool pending_ = false;       // an accept or the pause is outstanding
  uint64_t generation_ = 0;    // advanced by stop(); handlers of an older socket do nothing
  bool error_logged_ = false;  // within the current episode of failed accepts
  // Handlers check this before touching the loop, which may be gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk
