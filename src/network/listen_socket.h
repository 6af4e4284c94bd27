// A listening TCP socket on every interface, for the transfer services.
#pragma once

#include <cstdint>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace velk {

// Listens on the port (0: any free one) for both address families through one IPv6 socket where
// the host has IPv6, else IPv4 only. Null, with the reason in ec, when it cannot.
std::unique_ptr<boost::asio::ip::tcp::acceptor> listenOnAllInterfaces(
    boost::asio::io_context& io, uint16_t port, boost::system::error_code& ec);

}  // namespace velk
