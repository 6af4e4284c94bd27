#include "network/listen_socket.h"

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

void acceptConnections(tcp::acceptor& acceptor, std::shared_ptr<bool> alive,
                       std::function<bool(tcp::socket)> take) {
  acceptor.async_accept([&acceptor, alive, take = std::move(take)](
                            const boost::system::error_code& ec, tcp::socket socket) mutable {
    if (!*alive || ec == boost::asio::error::operation_aborted) return;
    if (ec) {
      logf("Accepting a connection failed: %s", ec.message().c_str());
      if (!acceptor.is_open()) return;
    } else if (!take(std::move(socket))) {
      return;
    }
    acceptConnections(acceptor, std::move(alive), std::move(take));
  });
}

}  // namespace velk
