/*
 * Opens the listening socket and runs the accept loop that admits clients under a total cap and a
 * per-address cap. Each admitted socket is counted into the shared Admissions and handed to the
 * owner with a Slot whose release gives the place back, while a client over a cap goes to
 * RefusedClients instead. At most one accept or pause is outstanding at a time (pending_). Each
 * handler first checks alive_ and generation_, so one that runs after destruction or after stop()
 * does nothing.
 */
#include "network/listen_socket.h"

#include <algorithm>

#include <boost/asio/ip/v6_only.hpp>

#include "platform/core/log.h"

namespace velk {

using boost::asio::ip::tcp;

std::unique_ptr<tcp::acceptor> listenOnAllInterfaces(boost::asio::io_context& io, uint16_t port,
                                                     boost::system::error_code& ec) {
  std::unique_ptr<tcp::acceptor> acceptor;
  // Each attempt builds a fresh acceptor and clears ec, so ec and acceptor describe the last
  // attempt only.
  auto listen = [&](const tcp::endpoint& endpoint) {
    ec.clear();
    acceptor = std::make_unique<tcp::acceptor>(io);
    acceptor->open(endpoint.protocol(), ec);
    // With v6_only off, one IPv6 socket also takes IPv4 clients, which then appear with
    // IPv4-mapped addresses.
    if (!ec && endpoint.protocol() == tcp::v6())
      acceptor->set_option(boost::asio::ip::v6_only(false), ec);
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(boost::asio::socket_base::max_listen_connections, ec);
    return !ec;
  };
  // An IPv6 failure for any reason but a taken port falls back to IPv4; a taken port is reported
  // without a second try.
  if (!listen(tcp::endpoint(tcp::v6(), port)) && ec != boost::asio::error::address_in_use)
    listen(tcp::endpoint(tcp::v4(), port));
  if (ec) return nullptr;
  return acceptor;
}

boost::asio::ip::address unmappedAddress(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  return address;
}

// ---- Slot ----

AcceptLoop::Slot& AcceptLoop::Slot::operator=(Slot&& other) noexcept {
  // A self-move would release the place while its client is still live and leave the Slot empty.
  if (this != &other) {
    release();
    admissions_ = std::move(other.admissions_);
    address_ = other.address_;
  }
  return *this;
}

void AcceptLoop::Slot::release() {
  // Moving the pointer out first makes a second release, or a release of a moved-from Slot, do
  // nothing.
  auto admissions = std::move(admissions_);
  if (!admissions) return;
  --admissions->live;
  auto it = admissions->by_address.find(address_);
  // Erasing the entry at zero also resets refusal_logged, so the address's next run of refusals is
  // logged again.
  if (it != admissions->by_address.end() && --it->second.live == 0)
    admissions->by_address.erase(it);
}

// ---- AcceptLoop ----

AcceptLoop::AcceptLoop(boost::asio::io_context& io, Take take, Refusal refusal)
    : io_(io),
      take_(std::move(take)),
      refusal_(std::move(refusal)),
      pause_timer_(io),
      refused_(io) {}

AcceptLoop::~AcceptLoop() {
  *alive_ = false;
  stop();
}

bool AcceptLoop::start(uint16_t port, boost::system::error_code& ec) {
  stop();
  acceptor_ = listenOnAllInterfaces(io_, port, ec);
  if (!acceptor_) return false;
  resume();
  return true;
}

void AcceptLoop::stop() {
  if (acceptor_) {
    boost::system::error_code ignored;
    acceptor_->close(ignored);
    acceptor_.reset();
  }
  pause_timer_.cancel();
  refused_.closeAll();
  // Queued handlers compare their generation with this and return at once; they return before
  // clearing pending_, which is why it is cleared here.
  ++generation_;
  pending_ = false;
  error_logged_ = false;
}

uint16_t AcceptLoop::port() const {
  if (!acceptor_) return 0;
  boost::system::error_code ec;
  auto endpoint = acceptor_->local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void AcceptLoop::setMaxConnections(size_t count) {
  // A cap of 0 would refuse every client, so it is raised to 1.
  max_connections_ = std::max<size_t>(count, 1);
}

void AcceptLoop::setMaxConnectionsPerAddress(size_t count) {
  max_per_address_ = std::max<size_t>(count, 1);
}

void AcceptLoop::resume() {
  // Keeps a single accept or pause outstanding, however often resume() is called.
  if (!acceptor_ || pending_) return;
  pending_ = true;
  acceptor_->async_accept([this, alive = alive_, generation = generation_](
                              const boost::system::error_code& ec, tcp::socket socket) {
    if (!*alive || generation != generation_) return;
    pending_ = false;
    // An aborted accept comes from a closed acceptor, so there is nothing to restart.
    if (!acceptor_ || ec == boost::asio::error::operation_aborted) return;
    if (ec) {
      if (ec == boost::asio::error::connection_aborted) {
        resume();  // that client gave up; the next one may be waiting
      } else {
        pause(ec);
      }
      return;
    }
    if (error_logged_) {
      logf("Accepting connections again");
      error_logged_ = false;
    }
    accepted(std::move(socket));
    resume();
  });
}

void AcceptLoop::accepted(tcp::socket socket) {
  boost::system::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  if (ec) return;  // the client is gone already; the socket closes with it
  const auto address = unmappedAddress(endpoint.address());
  // Example with the defaults: all 256 places are held. A newcomer from an address with 16 live
  // clients would be refused by its own cap, so no client is ended for it. A newcomer from an
  // address with 3 asks make_room_ and is admitted only if live has dropped to 255.
  if (admissions_->live >= max_connections_ && make_room_) {
    // Not for a newcomer its own address's cap turns away anyway.
    const auto from = admissions_->by_address.find(address);
    if ((from == admissions_->by_address.end() || from->second.live < max_per_address_) &&
        make_room_() && admissions_->live < max_connections_)
      logf("Made room for a new connection by ending the one idle longest");
  }
  if (admissions_->live >= max_connections_) {
    if (!full_logged_) {
      logf("Refusing new connections: %zu open already", admissions_->live);
      full_logged_ = true;
    }
    refuse(std::move(socket), RefusalReason::ServiceFull);
    return;
  }
  // An admission past the total cap ends that refusal episode, so the next refusal is logged
  // again.
  full_logged_ = false;
  // operator[] creates the entry at live 0 the first time an address is seen; release() erases it
  // again when live returns to 0.
  Admissions::PerAddress& from = admissions_->by_address[address];
  if (from.live >= max_per_address_) {
    if (!from.refusal_logged) {
      logf("Refusing further connections from %s: %zu open already",
           address.to_string().c_str(), from.live);
      from.refusal_logged = true;
    }
    refuse(std::move(socket), RefusalReason::AddressFull);
    return;
  }
  ++from.live;
  ++admissions_->live;
  // From here the Slot holds the counted place; destroying or releasing it undoes both increments.
  take_(std::move(socket), Slot(admissions_, address));
}

void AcceptLoop::refuse(tcp::socket socket, RefusalReason reason) {
  // Without a refusal callback, the refused client gets no bytes, only the close.
  refused_.refuse(std::move(socket), refusal_ ? refusal_(reason) : std::string());
}

void AcceptLoop::pause(const boost::system::error_code& ec) {
  if (!error_logged_) {
    logf("Accepting a connection failed: %s; retrying every %lld ms", ec.message().c_str(),
         static_cast<long long>(kAcceptPause.count()));
    error_logged_ = true;
  }
  // pending_ stays set through the pause so that resume() calls made meanwhile do nothing.
  pending_ = true;
  pause_timer_.expires_after(kAcceptPause);
  pause_timer_.async_wait([this, alive = alive_, generation = generation_](
                              const boost::system::error_code& wait_ec) {
    if (!*alive || generation != generation_) return;
    pending_ = false;
    // Accepting resumes only when the timer ran out, not when the wait ended with an error such as
    // a cancel.
    if (!wait_ec) resume();
  });
}

}  // namespace velk
