/*
 * Subscribes to UPnP service events (GENA) and runs the small HTTP server that receives their
 * NOTIFY messages. start binds a listener on bind_address_ at a port the system picks and runs an
 * asio io_context on its own thread, where each connection reads one request, passes a NOTIFY to
 * handleNotify, answers and closes. subscribe sends SUBSCRIBE with a callback to that port,
 * records the SID and asks the event thread to arm a renewal timer at half the granted time; renew
 * then resubscribes or drops the subscription. Subscriptions and their observers sit in
 * subscriptions_ under mutex_, shared by caller threads and the event thread. subscribe works only
 * after a successful start; stop cancels requests in flight and joins the thread.
 */
#include "platform/net/gena.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/net/http_bounds.h"
#include "platform/net/http_client.h"
#include "platform/net/http_url.h"

namespace velk::platform::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using asio::ip::tcp;

namespace {

// The local address this machine uses to reach host (what a publisher can call back).
std::string localAddressFor(const HttpUrl& url) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return "127.0.0.1";
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(url.port);
  std::string out = "127.0.0.1";
  if (inet_pton(AF_INET, url.host.c_str(), &to.sin_addr) == 1 &&
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    sockaddr_in me{};
    socklen_t len = sizeof me;
    char text[INET_ADDRSTRLEN];
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len) == 0 &&
        inet_ntop(AF_INET, &me.sin_addr, text, sizeof text))
      out = text;
  }
  close(fd);
  return out;
}

// "Second-1800" -> 1800; "infinite" or unreadable -> fallback.
int64_t grantedSeconds(const std::string& timeout, int64_t fallback) {
  constexpr std::string_view kPrefix = "Second-";
  // Anything not starting with "Second-", such as "infinite", takes the fallback.
  if (timeout.compare(0, kPrefix.size(), kPrefix) != 0) return fallback;
  int64_t value = 0;
  for (size_t i = kPrefix.size(); i < timeout.size(); ++i) {
    // The check before each multiply keeps value from overflowing: a value past a year in seconds
    // stops the reading, and so does any non-digit.
    if (timeout[i] < '0' || timeout[i] > '9' || value > 86400 * 365) return fallback;
    value = value * 10 + (timeout[i] - '0');
  }
  // "Second-" with no digits, or "Second-0", gives the fallback.
  return value > 0 ? value : fallback;
}

// Event connections open at once, in all and from one address; more are closed unread.
constexpr size_t kMaxEventSessions = 64;
// Peers are counted by address text; connections whose address cannot be read all share the "?"
// count.
constexpr size_t kMaxEventSessionsPerPeer = 8;

}  // namespace

// The state the event thread works on, made by start and destroyed by stop after the thread has
// joined. renewals holds one timer per SID, reused on every renewal.
struct EventSubscriber::Server {
  // Declared before io: sessions still pending when io is destroyed count themselves out here.
  std::map<std::string, size_t> sessions_per_peer;  // event thread only
  size_t sessions = 0;                               // event thread only
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::map<std::string, std::unique_ptr<asio::steady_timer>> renewals;  // event thread only
};

// Nothing is opened here; start does that.
EventSubscriber::EventSubscriber(int64_t timeout_ms, int64_t subscription_s, std::string bind_address)
    : timeout_ms_(timeout_ms), subscription_s_(subscription_s), bind_address_(std::move(bind_address)) {}

EventSubscriber::~EventSubscriber() { stop(); }

// A second call while running does nothing and reports success.
bool EventSubscriber::start() {
  if (server_) return true;
  // Clears an earlier stop's cancel so that requests can be sent again after a restart.
  requests_cancel_.reset();
  auto server = std::make_unique<Server>();
  boost::system::error_code ec;
  const auto address = asio::ip::make_address_v4(bind_address_, ec);
  // Each step runs only if the ones before it succeeded; port 0 lets the system pick the port,
  // read back into port_ for the callback URL.
  if (!ec) server->acceptor.open(tcp::v4(), ec);
  if (!ec) server->acceptor.bind(tcp::endpoint(address, 0), ec);
  if (!ec) server->acceptor.listen(16, ec);
  // On failure the half-built server is discarded and server_ stays null, so subscribe refuses.
  if (ec) {
    logf("upnp: event server failed: %s", ec.message().c_str());
    return false;
  }
  port_ = server->acceptor.local_endpoint().port();
  server_ = std::move(server);
  Server* s = server_.get();

  // One event connection; lives on the event thread.
  struct Session : std::enable_shared_from_this<Session> {
    Server* server;
    std::string peer;
    beast::tcp_stream stream;
    beast::flat_buffer buffer{kMaxHttpHeadBytes};
    http::request_parser<http::string_body> parser;
    http::response<http::empty_body> response;
    // Each Session counts itself into the server's totals here and out in its destructor, so the
    // counts follow the sessions still held by pending handlers.
    Session(Server* s, std::string from, tcp::socket socket)
        : server(s), peer(std::move(from)), stream(std::move(socket)) {
      parser.body_limit(kMaxXmlBytes);
      parser.header_limit(kMaxHttpHeadBytes);
      limitChunkExtensions(parser);
      ++server->sessions;
      ++server->sessions_per_peer[peer];
    }
    ~Session() {
      --server->sessions;
      if (--server->sessions_per_peer[peer] == 0) server->sessions_per_peer.erase(peer);
    }
  };
  // Held by a shared pointer so the accept handler can re-arm itself after each connection by
  // calling it again; the thread clears it when io stops.
  auto accept = std::make_shared<std::function<void()>>();
  *accept = [this, s, accept] {
    s->acceptor.async_accept([this, s, accept](boost::system::error_code ec, tcp::socket socket) {
      // The acceptor was closed or io stopped: the handler does not re-arm.
      if (ec == asio::error::operation_aborted) return;
      std::string peer = "?";
      size_t from_peer = 0;
      if (!ec) {
        boost::system::error_code peer_ec;
        const auto from = socket.remote_endpoint(peer_ec);
        if (!peer_ec) peer = from.address().to_string();
        if (auto it = s->sessions_per_peer.find(peer); it != s->sessions_per_peer.end()) from_peer = it->second;
      }
      // Over either limit the connection is closed unread; refusals_ rate-limits the log line per
      // peer. Other accept errors fall through and only re-arm.
      if (!ec && (s->sessions >= kMaxEventSessions || from_peer >= kMaxEventSessionsPerPeer)) {
        if (refusals_.allow(peer, monotonic_ms()))
          logf("upnp: event connection from %s closed: too many open", peer.c_str());
        boost::system::error_code ignored;
        socket.close(ignored);
      } else if (!ec) {
        auto session = std::make_shared<Session>(s, peer, std::move(socket));
        // One deadline covers the whole exchange, reading and writing alike.
        session->stream.expires_after(std::chrono::milliseconds(timeout_ms_));
        // The head first: the declared length is checked here because Beast 1.74 skips its body
        // limit when head and body arrive in one read.
        http::async_read_header(session->stream, session->buffer, session->parser,
                                [this, session](boost::system::error_code ec, size_t) {
          // A request without Content-Length passes this check.
          if (!ec && session->parser.content_length().value_or(0) > kMaxXmlBytes) ec = http::error::body_limit;
          // On error the handler returns without answering; the last handler releases the session,
          // which closes the socket and counts it out.
          if (ec) {
            if (refusals_.allow(session->peer, monotonic_ms()))
              logf("upnp: event request from %s dropped: %s", session->peer.c_str(), ec.message().c_str());
            return;
          }
          http::async_read(session->stream, session->buffer, session->parser,
                           [this, session](boost::system::error_code ec, size_t) {
          if (ec) {
            if (refusals_.allow(session->peer, monotonic_ms()))
              logf("upnp: event request from %s dropped: %s", session->peer.c_str(), ec.message().c_str());
            return;
          }
          const auto& req = session->parser.get();
          // Methods other than NOTIFY are answered 405.
          int status = 405;
          if (req.method_string() == "NOTIFY")
            status = handleNotify(std::string(req["SID"]), std::string(req["NT"]), std::string(req["NTS"]),
                                  req.body(), session->peer);
          session->response.result(unsigned(status));
          session->response.version(11);
          // One request per connection; the stream is closed after the write whether or not it
          // succeeded.
          session->response.set(http::field::connection, "close");
          session->response.prepare_payload();
          http::async_write(session->stream, session->response,
                            [session](boost::system::error_code, size_t) { session->stream.close(); });
          });
        });
      }
      (*accept)();
    });
  };
  (*accept)();
  // The event thread runs io until stop; every session, renewal timer and renew call runs on it.
  thread_ = std::thread([s, accept] {
    s->io.run();
    *accept = nullptr;  // breaks the handler's reference to itself
  });
  return true;
}

// Cancels HTTP requests in flight first, so that a SUBSCRIBE blocking the event thread ends, then
// stops io and joins before destroying the server the thread uses. subscriptions_ is kept.
void EventSubscriber::stop() {
  if (!server_) return;
  requests_cancel_.cancel();
  server_->io.stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

// Returns the SID the publisher granted, or an empty string when the URL is unreadable, the server
// is not started or the request fails.
std::string EventSubscriber::subscribe(const std::string& event_url) {
  const auto url = parseHttpUrl(event_url);
  if (!url || !server_) {
    logf("upnp: cannot subscribe to \"%s\"", event_url.c_str());
    return {};
  }
  HttpRequest req;
  req.method = "SUBSCRIBE";
  req.url = event_url;
  // The callback names the address this machine uses toward the publisher plus port_; the session
  // handler never looks at the request path.
  req.headers = {{"CALLBACK", "<http://" + localAddressFor(*url) + ":" + std::to_string(port_) + "/event>"},
                 {"NT", "upnp:event"},
                 {"TIMEOUT", "Second-" + std::to_string(subscription_s_)}};
  const HttpResponse res = httpRequest(req, timeout_ms_, 64 * 1024, &requests_cancel_);
  const std::string sid = res.header("SID");
  // Success needs status 200 and a SID header.
  if (!res.ok || res.status != 200 || sid.empty()) {
    logf("upnp: SUBSCRIBE to %s failed: %s", event_url.c_str(),
         res.ok ? ("status " + std::to_string(res.status)).c_str() : res.error.c_str());
    return {};
  }
  // The publisher may grant a different time than asked; without a readable TIMEOUT the requested
  // time is used.
  const int64_t granted_s = grantedSeconds(res.header("TIMEOUT"), subscription_s_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A SID already present is replaced, and its observers with it.
    subscriptions_[sid] = Subscription{event_url, granted_s, {}};
  }
  // Scheduled after the entry is stored so that renew finds it.
  scheduleRenewal(sid, granted_s);
  return sid;
}

// Posted to the event thread because renewals and its timers belong there. The timer fires at half
// the granted time, at least 1 s: 1800 gives 900 s, 1 gives 1 s.
void EventSubscriber::scheduleRenewal(const std::string& sid, int64_t granted_s) {
  Server* s = server_.get();
  if (!s) return;
  asio::post(s->io, [this, s, sid, granted_s] {
    auto& timer = s->renewals[sid];
    if (!timer) timer = std::make_unique<asio::steady_timer>(s->io);
    timer->expires_after(std::chrono::seconds(std::max<int64_t>(granted_s / 2, 1)));
    // Re-arming a SID's timer aborts its earlier wait, and stopping io ends it too; neither
    // renews.
    timer->async_wait([this, sid](boost::system::error_code ec) {
      if (!ec) renew(sid);
    });
  });
}

// Called from the timer on the event thread, so its blocking SUBSCRIBE holds up event handling
// until it ends or times out. A SID no longer stored is not renewed.
void EventSubscriber::renew(const std::string& sid) {
  std::string event_url;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = subscriptions_.find(sid);
    if (it == subscriptions_.end()) return;
    event_url = it->second.event_url;
  }
  HttpRequest req;
  req.method = "SUBSCRIBE";
  req.url = event_url;
  // A renewal sends the SID and TIMEOUT only, with no CALLBACK or NT.
  req.headers = {{"SID", sid}, {"TIMEOUT", "Second-" + std::to_string(subscription_s_)}};
  const HttpResponse res = httpRequest(req, timeout_ms_, 64 * 1024, &requests_cancel_);
  // The subscription is dropped; its timer stays in renewals but is not armed again.
  if (!res.ok || res.status != 200) {
    logf("upnp: renewal of %s failed; subscription dropped", sid.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    subscriptions_.erase(sid);
    return;
  }
  scheduleRenewal(sid, grantedSeconds(res.header("TIMEOUT"), subscription_s_));
}

// Ignored for an unknown SID or a null observer, and a second add of the same observer does
// nothing; observers are not owned.
void EventSubscriber::addObserver(const std::string& sid, ServiceEventObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = subscriptions_.find(sid);
  if (it == subscriptions_.end() || !observer) return;
  auto& list = it->second.observers;
  if (std::find(list.begin(), list.end(), observer) == list.end()) list.push_back(observer);
}

// Removes every occurrence; an unknown SID is ignored.
void EventSubscriber::removeObserver(const std::string& sid, ServiceEventObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = subscriptions_.find(sid);
  if (it != subscriptions_.end()) std::erase(it->second.observers, observer);
}

// Runs on the event thread and returns the HTTP status to answer: 412 for an unknown SID or a
// wrong NT or NTS, 400 for an unreadable property set, 200 once every observer has been called.
int EventSubscriber::handleNotify(const std::string& sid, const std::string& nt, const std::string& nts,
                                  const std::string& body, const std::string& peer) {
  std::vector<ServiceEventObserver*> observers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = subscriptions_.find(sid);
    if (it == subscriptions_.end() || nt != "upnp:event" || nts != "upnp:propchange") {
      if (refusals_.allow(peer, monotonic_ms()))
        logf("upnp: event from %s for subscription \"%s\" refused (not ours or not an event)", peer.c_str(),
             sid.c_str());
      return 412;
    }
    observers = it->second.observers;
  }
  // Parsed after the lock is released, from the copy of observers taken under it.
  const auto variables = parsePropertySet(body);
  if (!variables) return 400;
  // Observers are called outside the lock so that they may add or remove observers.
  for (auto* o : observers) o->serviceEvent(sid, *variables);
  return 200;
}

}  // namespace velk::platform::net
