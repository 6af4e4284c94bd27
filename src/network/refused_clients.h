// Clients a listening service turns away. Each is sent its refusal at once, its sending side is
// shut, and what it still sends is read and dropped until it closes, so that our close does not
// become a reset that destroys the refusal on its way. The cost stays bounded whatever a flood
// does: at most kMaxPending refused clients are held, each for at most kLingerLimit and
// kMaxDrainBytes; one more makes the oldest close at once.
//
// Used on the io_context's thread only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

namespace velk {

class RefusedClients {
 public:
  static constexpr size_t kMaxPending = 16;
  static constexpr std::chrono::milliseconds kLingerLimit{2000};
  static constexpr size_t kMaxDrainBytes = 64 * 1024;

  explicit RefusedClients(boost::asio::io_context& io) : io_(io) {}
  // Closes every client still held.
  ~RefusedClients();
  RefusedClients(const RefusedClients&) = delete;
  RefusedClients& operator=(const RefusedClients&) = delete;

  // Sends bytes (may be empty) without waiting and holds the socket until the client closes.
  void refuse(boost::asio::ip::tcp::socket socket, const std::string& bytes);
  void closeAll();
  size_t pending() const { return clients_.size(); }

 private:
  struct Client {
    Client(boost::asio::ip::tcp::socket s, boost::asio::io_context& io, uint64_t client_id)
        : socket(std::move(s)), deadline(io), id(client_id) {}
    boost::asio::ip::tcp::socket socket;
    boost::asio::steady_timer deadline;
    uint64_t id;
    size_t drained = 0;
  };
  using Clients = std::list<Client>;

  void awaitBytes(Client& client);
  // Reads what is there; false when the client is to be closed (it closed, failed or sent
  // too much).
  bool drain(Client& client);
  Client* find(uint64_t id);
  void close(uint64_t id);

  boost::asio::io_context& io_;
  Clients clients_;  // oldest first
  uint64_t next_id_ = 0;
  // Handlers check this before touching the object, which may be gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk
