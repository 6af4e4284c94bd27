// Listening TCP sockets for the transfer services, and the loop that accepts their clients.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "network/refused_clients.h"

namespace velk {

// Listens on the port (0: any free one) for both address families through one IPv6 socket where
// the host has IPv6, else IPv4 only. Null, with the reason in ec, when it cannot.
std::unique_ptr<boost::asio::ip::tcp::acceptor> listenOnAllInterfaces(
    boost::asio::io_context& io, uint16_t port, boost::system::error_code& ec);

// The IPv4 address an IPv4-mapped IPv6 address stands for; any other address unchanged.
boost::asio::ip::address unmappedAddress(const boost::asio::ip::address& address);

// Accepts the clients of one listening socket, one after another, and hands each socket over
// with its Slot, which the owner keeps for as long as the client is live.
//
// Caps: at most maxConnections() live clients, and at most maxConnectionsPerAddress() of them
// from one client address, so that one host cannot lock the others out. A client beyond either
// cap is refused at once (sent the refusal bytes and closed, see RefusedClients) while accepting
// goes on, so that a newcomer always hears why it is not served. When every place is held, the
// owner is first asked to make room (see setMakeRoom), by ending a client idle too long. A failed accept (no descriptor
// left, ...) pauses accepting for kAcceptPause and is logged once per episode, so a listening
// socket that stays ready never spins the loop. Used on the io_context's thread only.
class AcceptLoop {
 public:
  static constexpr size_t kDefaultMaxConnections = 256;
  static constexpr size_t kDefaultMaxConnectionsPerAddress = 16;
  static constexpr std::chrono::milliseconds kAcceptPause{100};

 private:
  // Live clients, shared with the slots, which may outlive the loop.
  struct Admissions {
    struct PerAddress {
      size_t live = 0;
      bool refusal_logged = false;  // in this address's current run of live clients
    };
    size_t live = 0;
    std::map<boost::asio::ip::address, PerAddress> by_address;
  };

 public:
  // One live client's place under the caps; releasing it (destruction) frees the place.
  // Move-only.
  class Slot {
   public:
    Slot() = default;
    Slot(Slot&& other) noexcept = default;
    Slot& operator=(Slot&& other) noexcept;
    ~Slot() { release(); }
    void release();

   private:
    friend class AcceptLoop;
    Slot(std::shared_ptr<Admissions> admissions, boost::asio::ip::address address)
        : admissions_(std::move(admissions)), address_(address) {}
    std::shared_ptr<Admissions> admissions_;
    boost::asio::ip::address address_;
  };

  using Take = std::function<void(boost::asio::ip::tcp::socket, Slot)>;
  enum class RefusalReason {
    AddressFull,  // its address holds maxConnectionsPerAddress() already
    ServiceFull,  // maxConnections() are live
  };
  // The bytes a refused client is sent before its socket is closed (may be empty).
  using Refusal = std::function<std::string(RefusalReason)>;

  // Asked when every place is held, before a newcomer is refused: frees a place (by releasing
  // its Slot) and answers true, or answers false.
  using MakeRoom = std::function<bool()>;

  AcceptLoop(boost::asio::io_context& io, Take take, Refusal refusal);
  ~AcceptLoop();
  AcceptLoop(const AcceptLoop&) = delete;
  AcceptLoop& operator=(const AcceptLoop&) = delete;

  // Listens on the port on every interface and starts accepting; false with the reason in ec.
  bool start(uint16_t port, boost::system::error_code& ec);
  // Closes the listening socket and the refused clients still held; handlers still queued do
  // nothing.
  void stop();
  bool isOpen() const { return acceptor_ != nullptr; }
  // The port listened on (the one chosen when 0 was asked); 0 when closed.
  uint16_t port() const;

  // Accepts again when no accept or pause is outstanding.
  void resume();
  void setMakeRoom(MakeRoom make_room) { make_room_ = std::move(make_room); }
  // Sends the bytes to a client the owner ends and closes it as a refused one (RefusedClients).
  void dismiss(boost::asio::ip::tcp::socket socket, const std::string& bytes) {
    refused_.refuse(std::move(socket), bytes);
  }
  void setMaxConnections(size_t count);  // at least 1
  size_t maxConnections() const { return max_connections_; }
  void setMaxConnectionsPerAddress(size_t count);  // at least 1
  size_t maxConnectionsPerAddress() const { return max_per_address_; }

 private:
  void accepted(boost::asio::ip::tcp::socket socket);
  void refuse(boost::asio::ip::tcp::socket socket, RefusalReason reason);
  void pause(const boost::system::error_code& ec);

  boost::asio::io_context& io_;
  Take take_;
  Refusal refusal_;
  MakeRoom make_room_;
  std::shared_ptr<Admissions> admissions_ = std::make_shared<Admissions>();
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  boost::asio::steady_timer pause_timer_;
  size_t max_connections_ = kDefaultMaxConnections;
  size_t max_per_address_ = kDefaultMaxConnectionsPerAddress;
  bool pending_ = false;       // an accept or the pause is outstanding
  uint64_t generation_ = 0;    // advanced by stop(); handlers of an older socket do nothing
  bool error_logged_ = false;  // within the current episode of failed accepts
  bool full_logged_ = false;   // within the current episode of refusals for the total cap
  RefusedClients refused_;
  // Handlers check this before touching the loop, which may be gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk
