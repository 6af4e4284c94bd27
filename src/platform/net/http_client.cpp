#include "platform/net/http_client.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "platform/net/http_bounds.h"
#include "platform/net/http_url.h"

namespace velk::platform::net {

namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace asio = boost::asio;

std::string HttpResponse::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return {};
}

void HttpCancel::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = true;
  for (auto* io : running_) io->stop();
}

void HttpCancel::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelled_ = false;
}

bool HttpCancel::attach(asio::io_context* io) {
  if (parent_ && !parent_->attach(io)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cancelled_) {
      running_.insert(io);
      return true;
    }
  }
  if (parent_) parent_->detach(io);
  return false;
}

void HttpCancel::detach(asio::io_context* io) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_.erase(io);
  }
  if (parent_) parent_->detach(io);
}

namespace {

// Registers a request with its HttpCancel for as long as it runs.
class Attachment {
 public:
  Attachment(HttpCancel* cancel, asio::io_context& io) : cancel_(cancel), io_(io) {
    attached_ = !cancel_ || cancel_->attach(&io_);
  }
  ~Attachment() {
    if (cancel_ && attached_) cancel_->detach(&io_);
  }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;
  bool attached() const { return attached_; }

 private:
  HttpCancel* const cancel_;
  asio::io_context& io_;
  bool attached_ = false;
};

// A string body that keeps at most `cap` bytes and drops the rest, marking itself cut. Nothing is
// reserved ahead of the data, whatever length the peer declares.
struct PrefixBody {
  struct value_type {
    std::string text;
    size_t cap = 0;
    bool cut = false;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
    template <class ConstBufferSequence>
    size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      size_t taken = 0;
      for (const auto buffer : beast::buffers_range_ref(buffers)) {
        const size_t room = body_.cap - body_.text.size();
        const size_t keep = std::min(room, buffer.size());
        body_.text.append(static_cast<const char*>(buffer.data()), keep);
        if (keep < buffer.size()) body_.cut = true;
        taken += buffer.size();
      }
      return taken;
    }
    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

std::string describe(const beast::error_code& failure) {
  if (failure == beast::error::timeout) return "timed out";
  if (failure == http::error::buffer_overflow) return "head, chunk line or trailer too long";
  if (failure == http::error::body_limit) return "body too large";
  return failure.message();
}

}  // namespace

HttpResponse httpRequest(const HttpRequest& request, int64_t timeout_ms, size_t max_body_bytes,
                         HttpCancel* cancel) {
  HttpResponse out;
  const auto url = parseHttpUrl(request.url);
  if (!url) {
    out.error = "not an http:// address";
    return out;
  }
  asio::io_context io;
  const Attachment attachment(cancel, io);
  if (!attachment.attached()) {
    out.error = "cancelled";
    return out;
  }
  beast::tcp_stream stream(io);
  asio::ip::tcp::resolver resolver(io);
  http::request<http::string_body> req;
  req.method_string(request.method);
  req.target(url->target);
  req.version(11);
  req.set(http::field::host, url->host + ":" + std::to_string(url->port));
  req.set(http::field::connection, "close");
  for (const auto& [name, value] : request.headers) req.set(name, value);
  req.body() = request.body;
  if (!request.body.empty() || request.method == "POST") req.prepare_payload();

  beast::flat_buffer buffer(kMaxHttpHeadBytes);
  http::response_parser<PrefixBody> parser;
  parser.header_limit(kMaxHttpHeadBytes);
  // The body is bounded by PrefixBody and the reads below, which stop once it is cut. (Not
  // boost::none: Beast 1.74 compares a declared length with it and refuses every one.)
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  parser.get().body().cap = max_body_bytes;
  limitChunkExtensions(parser);
  beast::error_code failure;
  bool done = false;
  bool error_status = false;

  // Reads the body a buffer at a time (at most kMaxHttpHeadBytes per read) until it is complete or
  // over the limit: a success's body then fails, an error's is kept cut.
  std::function<void()> readBody = [&] {
    if (parser.is_done()) return void(done = true);
    if (parser.get().body().cut) {
      if (error_status) return void(done = true);
      return void(failure = http::error::body_limit);
    }
    http::async_read_some(stream, buffer, parser, [&](beast::error_code ec, size_t) {
      if (ec) return void(failure = ec);
      readBody();
    });
  };

  // Every step runs under one deadline: the stream's timer covers connect, write and read.
  stream.expires_after(std::chrono::milliseconds(timeout_ms));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  resolver.async_resolve(url->host, std::to_string(url->port),
                         [&](beast::error_code ec, asio::ip::tcp::resolver::results_type results) {
    if (ec) return void(failure = ec);
    stream.async_connect(results, [&](beast::error_code ec, const asio::ip::tcp::endpoint&) {
      if (ec) return void(failure = ec);
      http::async_write(stream, req, [&](beast::error_code ec, size_t) {
        if (ec) return void(failure = ec);
        http::async_read_header(stream, buffer, parser, [&](beast::error_code ec, size_t) {
          if (ec) return void(failure = ec);
          error_status = parser.get().result_int() >= 300;
          // A success that declares more than the limit fails before its body is read.
          if (!error_status && parser.content_length().value_or(0) > max_body_bytes)
            return void(failure = http::error::body_limit);
          readBody();
        });
      });
    });
  });
  // The resolver has no deadline of its own: stop the loop when the overall time runs out.
  io.run_until(deadline);
  if (!io.stopped()) {
    io.stop();
    out.error = "timed out";
    return out;
  }
  if (!done) {
    out.error = failure ? describe(failure) : "cancelled";
    out.over_limit = failure == http::error::body_limit || failure == http::error::buffer_overflow ||
                     failure == http::error::header_limit || failure == http::error::bad_chunk_extension;
    return out;
  }
  auto& res = parser.get();
  out.ok = true;
  out.status = int(res.result_int());
  for (const auto& field : res) out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  out.body = std::move(res.body().text);
  out.body_cut = res.body().cut;
  return out;
}

}  // namespace velk::platform::net
