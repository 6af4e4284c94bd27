#include "network/listen_socket.h"

#include <algorithm>

#include <boost/asio/ip/v6_only.hpp>

#include "platform/core/log.h"

namespace velk {

using boost::asio::ip::tcp;

std::unique_ptr<tcp::acceptor> listenOnAllInterfaces(boost::asio::io_context& io, uint16_t port,
                                                     boost::system::error_code& ec) {
  std::unique_ptr<tcp::acceptor> acceptor;
  auto listen = [&](const tcp::endpoint& endpoint) {
    ec.clear();
    acceptor = std::make_unique<tcp::acceptor>(io);
    acceptor->open(endpoint.protocol(), ec);
    if (!ec && endpoint.protocol() == tcp::v6())
      acceptor->set_option(boost::asio::ip::v6_only(false), ec);
    if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor->bind(endpoint, ec);
    if (!ec) acceptor->listen(boost::asio::socket_base::max_listen_connections, ec);
    return !ec;
  };
  if (!listen(tcp::endpoint(tcp::v6(), port)) && ec != boost::asio::error::address_in_use)
    listen(tcp::endpoint(tcp::v4(), port));
  if (ec) return nullptr;
  return acceptor;
}

AcceptLoop::AcceptLoop(boost::asio::io_context& io, Take take, LiveCount live_count)
    : io_(io), take_(std::move(take)), live_count_(std::move(live_count)), pause_timer_(io) {}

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
  max_connections_ = std::max<size_t>(count, 1);
  resume();
}

void AcceptLoop::resume() {
  if (!acceptor_ || pending_ || live_count_() >= max_connections_) return;
  pending_ = true;
  acceptor_->async_accept([this, alive = alive_, generation = generation_](
                              const boost::system::error_code& ec, tcp::socket socket) {
    if (!*alive || generation != generation_) return;
    pending_ = false;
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
    take_(std::move(socket));
    resume();
  });
}

void AcceptLoop::pause(const boost::system::error_code& ec) {
  if (!error_logged_) {
    logf("Accepting a connection failed: %s; retrying every %lld ms", ec.message().c_str(),
         static_cast<long long>(kAcceptPause.count()));
    error_logged_ = true;
  }
  pending_ = true;
  pause_timer_.expires_after(kAcceptPause);
  pause_timer_.async_wait([this, alive = alive_, generation = generation_](
                              const boost::system::error_code& wait_ec) {
    if (!*alive || generation != generation_) return;
    pending_ = false;
    if (!wait_ec) resume();
  });
}

}  // namespace velk
