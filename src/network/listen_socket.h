// A listening TCP socket on every interface, for the transfer services.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace velk {

// Listens on the port (0: any free one) for both address families through one IPv6 socket where
// the host has IPv6, else IPv4 only. Null, with the reason in ec, when it cannot.
std::unique_ptr<boost::asio::ip::tcp::acceptor> listenOnAllInterfaces(
    boost::asio::io_context& io, uint16_t port, boost::system::error_code& ec);

// Accepts connections one after another and hands each socket to take, which answers whether to
// go on accepting (false once the acceptor is closed or gone). A failed accept is logged and
// accepting goes on; a closed acceptor ends it. alive is checked before anything is touched.
void acceptConnections(boost::asio::ip::tcp::acceptor& acceptor, std::shared_ptr<bool> alive,
                       std::function<bool(boost::asio::ip::tcp::socket)> take);

}  // namespace velk
