#include "network/listen_socket.h"

#include <boost/asio/ip/v6_only.hpp>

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

}  // namespace velk
