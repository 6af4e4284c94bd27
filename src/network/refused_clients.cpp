#include "network/refused_clients.h"

#include <cerrno>

#include <sys/socket.h>

namespace velk {

using boost::asio::ip::tcp;

RefusedClients::~RefusedClients() {
  *alive_ = false;
  closeAll();
}

void RefusedClients::refuse(tcp::socket socket, const std::string& bytes) {
  const int fd = socket.native_handle();
  // A fresh socket's send buffer takes the few bytes at once; nothing waits for them.
  if (!bytes.empty()) (void)::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  boost::system::error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  if (clients_.size() >= kMaxPending) close(clients_.front().id);
  Client& client = clients_.emplace_back(std::move(socket), io_, next_id_++);
  if (!drain(client)) {
    close(client.id);
    return;
  }
  client.deadline.expires_after(kLingerLimit);
  client.deadline.async_wait(
      [this, alive = alive_, id = client.id](const boost::system::error_code& wait_ec) {
        if (*alive && !wait_ec) close(id);
      });
  awaitBytes(client);
}

void RefusedClients::awaitBytes(Client& client) {
  client.socket.async_wait(tcp::socket::wait_read, [this, alive = alive_, id = client.id](
                                                       const boost::system::error_code& ec) {
    if (!*alive) return;
    Client* waiting = find(id);
    if (!waiting) return;
    if (ec || !drain(*waiting)) {
      close(id);
      return;
    }
    awaitBytes(*waiting);
  });
}

bool RefusedClients::drain(Client& client) {
  char sink[4096];
  for (;;) {
    const ssize_t n = ::recv(client.socket.native_handle(), sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) {
      client.drained += size_t(n);
      if (client.drained > kMaxDrainBytes) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

RefusedClients::Client* RefusedClients::find(uint64_t id) {
  for (Client& client : clients_)
    if (client.id == id) return &client;
  return nullptr;
}

void RefusedClients::close(uint64_t id) {
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    if (it->id != id) continue;
    boost::system::error_code ignored;
    it->deadline.cancel();
    it->socket.close(ignored);
    clients_.erase(it);
    return;
  }
}

void RefusedClients::closeAll() {
  while (!clients_.empty()) close(clients_.front().id);
}

}  // namespace velk
