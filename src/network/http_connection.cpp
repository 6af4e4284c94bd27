/*
 * Serves one TCP client of an HTTP server on the socket's executor: it reads request heads from a
 * sliding buffer, streams the body into a multipart upload file or a capped form buffer, routes
 * the request, then writes the reply as a list of segments. Control runs process() ->
 * beginRequest() -> consumeBody() -> finishRequest() -> route() -> a send method -> sendReply() ->
 * writeNextSegment()/pumpFile() -> replySent(), which either awaits the next head or lingers and
 * closes. The shared phase_ gates the read and write handlers, which stop once it is Closed. die()
 * is the single teardown: it cancels every timer, closes the reply file and tells the server.
 */
#include "network/http_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "network/http_file_service.h"
#include "network/http_notifications.h"
#include "network/http_reply.h"
#include "network/http_server.h"
#include "network/request_target.h"
#include "network/sigpipe_block.h"
#include "platform/core/log.h"
#include "platform/core/strformat.h"
#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"

namespace velk {

namespace {

// The read buffer stays small while a connection reads heads or sits idle, and is large only
// while a request body streams in (large reads keep uploads fast).
constexpr size_t kIdleReadBytes = 4096;
constexpr size_t kStreamingReadBytes = 256 * 1024;
// Body bytes are handed to the upload reader or the form buffer in pieces of at most this size.
// The first multipart piece waits until this many bytes, or the whole rest of the body, are
// buffered.
constexpr size_t kBodyChunkBytes = 8190;
// A URL-encoded body is kept only up to this size. Later bytes are counted as read but dropped,
// and form_truncated_ is set.
constexpr size_t kFormBodyCapBytes = 64 * 1024;
// The most one sendfile() or pread() call moves; also the size of the fallback copy buffer.
constexpr uint64_t kFilePieceBytes = 512 * 1024;
// Pieces sent in one go before other connections get a turn.
constexpr int kPiecesPerTurn = 8;
// The reply head must be fully written within this time, or the connection dies.
constexpr auto kHeadWriteLimit = std::chrono::seconds(30);
// How long a closing connection keeps reading the peer's leftover bytes before it is torn down.
constexpr auto kLingerLimit = std::chrono::seconds(5);

// A Content-Length value: decimal digits only, at most INT64_MAX.
std::optional<int64_t> parseContentLength(const std::string& text) {
  // An empty value and any sign, space or other non-digit are rejected, so "+5" and " 5" fail,
  // while "05" gives 5.
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Checks value * 10 + digit <= INT64_MAX before computing it. With value 922337203685477580,
    // digit 7 passes and gives exactly INT64_MAX, while digit 8 fails because (max - 8) / 10 is
    // 922337203685477579.
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// How an upload's hand-over ended, as "UploadingEnded" tells it.
const char* uploadEndText(UploadOutcome outcome) {
  // NothingAsked and Failed both fall through to the not-stored text.
  switch (outcome) {
    case UploadOutcome::Stored: return kUploadEndStored;
    case UploadOutcome::NameTaken: return kUploadEndNameTaken;
    case UploadOutcome::BadName: return kUploadEndBadName;
    case UploadOutcome::DiskFull: return kUploadEndDiskFull;
    case UploadOutcome::NothingAsked:
    case UploadOutcome::Failed: break;
  }
  return kUploadEndNotStored;
}

// ENOSPC is a full device and EDQUOT an exceeded quota; both are reported as a full disk.
bool isDiskFullError(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

// Every timer uses the socket's executor, so their handlers run on the same loop as the socket's
// reads and writes.
HTTPConnection::HTTPConnection(boost::asio::ip::tcp::socket socket, HTTPServer* server)
    : socket_(std::move(socket)),
      server_(server),
      request_head_timer_(socket_.get_executor()),
      body_idle_(socket_.get_executor()),
      head_timer_(socket_.get_executor()),
      reply_idle_(socket_.get_executor()),
      linger_timer_(socket_.get_executor()) {}

HTTPConnection::~HTTPConnection() {
  // Covers a reply file still open when the last reference goes away.
  if (reply_fd_ >= 0) ::close(reply_fd_);
}

void HTTPConnection::start() {
  boost::system::error_code ec;
  // Errors from both options are ignored; the connection works without them.
  socket_.set_option(boost::asio::ip::tcp::no_delay(true), ec);
  // Files are sent with sendfile(), which must not block the loop.
  socket_.native_non_blocking(true, ec);
  // The head timer is armed before the first read. The read buffer starts at zero capacity and
  // gets its first 4096 bytes in resizeReadBuffer().
  awaitHead();
  process();
}

void HTTPConnection::abort() {
  // Clearing server_ first makes die() skip connectionDidDie(). Later limit lookups then use the
  // server's default values.
  server_ = nullptr;
  die();
}

// ---- Reading ----

void HTTPConnection::awaitHead() {
  phase_ = Phase::Head;
  head_started_ = false;
  // Each awaited head gets a new number, so a handler from an earlier wait that is already queued
  // sees a mismatch and does nothing.
  const uint64_t wait = ++head_wait_;
  const auto limit = server_ ? server_->requestHeadLimit() : HTTPServer::kDefaultRequestHeadLimit;
  request_head_timer_.expires_after(limit);
  request_head_timer_.async_wait(
      [weak = weak_from_this(), wait, limit](const boost::system::error_code& ec) {
        auto self = weak.lock();
        // The connection is left alone if the wait was cancelled, the connection is gone, a newer
        // head is awaited, or the head is already complete.
        if (ec || !self || self->head_wait_ != wait || self->phase_ != Phase::Head) return;
        // An idle kept-alive connection ends quietly; a head left unfinished is worth a line.
        if (self->head_started_)
          logf("Request head not complete within %lld ms; connection closed",
               static_cast<long long>(limit.count()));
        self->die();
      });
}

void HTTPConnection::readMore() {
  // At most one async_read_some is outstanding; a second call while one is pending just returns.
  if (reading_ || phase_ == Phase::Closed) return;
  // Once every buffered byte is used, reading restarts at the buffer's start instead of creeping
  // toward its end.
  if (in_begin_ == in_end_) in_begin_ = in_end_ = 0;
  resizeReadBuffer();
  // When the unused bytes reach the buffer's end, they slide to its start. memmove is used because
  // the source and destination can overlap.
  if (in_end_ == in_capacity_) {
    std::memmove(in_.get(), in_.get() + in_begin_, in_end_ - in_begin_);
    in_end_ -= in_begin_;
    in_begin_ = 0;
  }
  reading_ = true;
  socket_.async_read_some(
      boost::asio::buffer(in_.get() + in_end_, in_capacity_ - in_end_),
      [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
        self->reading_ = false;
        if (self->phase_ == Phase::Closed) return;
        if (ec) {
          self->die();
          return;
        }
        self->in_end_ += n;
        // Stamped on every read whatever the phase; the body watch only acts while the phase is
        // Body.
        self->body_idle_.stamp();
        self->process();
      });
}

void HTTPConnection::resizeReadBuffer() {
  // The large buffer is wanted only while announced body bytes are still to come.
  const bool streaming = phase_ == Phase::Body && body_read_ < body_length_;
  const size_t wanted = streaming ? kStreamingReadBytes : kIdleReadBytes;
  const size_t held = in_end_ - in_begin_;
  // Nothing changes when the size already fits. A shrink is also skipped while more bytes are
  // unread than the smaller buffer holds (say 10000 unread bytes against 4096), so it waits for a
  // later call.
  if (wanted == in_capacity_ || held > wanted) return;
  // Not zero-filled: only the bytes read into it are ever used.
  auto buffer = std::make_unique_for_overwrite<char[]>(wanted);
  if (held) std::memcpy(buffer.get(), in_.get() + in_begin_, held);
  in_ = std::move(buffer);
  in_capacity_ = wanted;
  in_begin_ = 0;
  in_end_ = held;
}

void HTTPConnection::process() {
  // One pass can finish a head and go straight on into its body with the bytes already buffered. A
  // reply sent from beginRequest() leaves the Head and Body phases and ends the loop.
  while (phase_ == Phase::Head || phase_ == Phase::Body) {
    if (phase_ == Phase::Head) {
      if (in_begin_ == in_end_) {
        readMore();
        return;
      }
      head_started_ = true;
      // feed() returns how many bytes belong to the head; any bytes after it stay buffered as body
      // or as the next request.
      in_begin_ += head_reader_.feed(in_.get() + in_begin_, in_end_ - in_begin_);
      switch (head_reader_.status()) {
        case HTTPHeadReader::Status::NeedMore:
          readMore();
          return;
        case HTTPHeadReader::Status::LineTooLong:
        case HTTPHeadReader::Status::TooManyLines:
          // An oversized head is dropped without a reply; a malformed one gets 400, which closes
          // the connection.
          die();
          return;
        case HTTPHeadReader::Status::Malformed:
          sendStatus(400);
          return;
        case HTTPHeadReader::Status::Complete:
          beginRequest();
          break;
      }
    } else {
      if (!consumeBody()) {
        // consumeBody() returns false either when it needs more bytes or when a handler changed
        // the phase; only the first case reads again.
        if (phase_ == Phase::Body) readMore();
        return;
      }
      // The reply is started by route(); replySent() re-enters process() for the next request.
      finishRequest();
      return;
    }
  }
  // While lingering, whatever the peer sends is thrown away and reading goes on until end of
  // stream or an error, each of which ends in die().
  if (phase_ == Phase::Lingering) {
    in_begin_ = in_end_ = 0;
    readMore();
  }
}

void HTTPConnection::beginRequest() {
  request_ = head_reader_.head();
  head_reader_.reset();
  // Advancing the counter and cancelling the timer together keep a head-limit handler that is
  // already queued from closing this connection.
  ++head_wait_;
  request_head_timer_.cancel();
  if (first_request_) {
    first_request_ = false;
    // The User-Agent of the first request is kept and passed to every upload reader on this
    // connection.
    if (const std::string* ua = request_.header("User-Agent")) user_agent_ = *ua;
  }

  std::optional<int64_t> length;
  // Repeated Content-Length headers must all parse and agree: "5" twice is accepted, while "5" and
  // "6" together get 400.
  for (const std::string& value : request_.headerValues("Content-Length")) {
    auto parsed = parseContentLength(value);
    if (!parsed || (length && *length != *parsed)) {
      logf("Bad Content-Length \"%s\"", value.c_str());
      sendStatus(400);
      return;
    }
    length = parsed;
  }
  // A body without a length (chunked) cannot be read here; its end is unknown, so the
  // connection cannot go on either. "identity" alone changes nothing: the length is as without it.
  if (const auto codings = request_.headerValues("Transfer-Encoding");
      !codings.empty() && !onlyIdentityCoding(codings)) {
    logf("Request body with Transfer-Encoding refused");
    // Other versions get 505 carrying their own version text, while HTTP/1.1 gets 411. Both close
    // the connection.
    if (request_.version != "HTTP/1.1")
      sendStatus(505, request_.version, After::Close);
    else
      sendText(411, "Send the body with a Content-Length.", After::Close);
    return;
  }
  // Any method under /files but GET, HEAD and POST gets no reply; its body is not read either.
  if (request_.version == "HTTP/1.1" && request_.method != "GET" && request_.method != "HEAD" &&
      request_.method != "POST" && analyseFilesTarget(originFormTarget(request_.target)).under_files) {
    logf("%s under /files: connection closed without a reply", request_.method.c_str());
    phase_ = Phase::Replying;
    // Any body bytes that follow are drained by the lingering reads rather than parsed.
    lingerAndClose();
    return;
  }
  // Without a Content-Length there is no body.
  body_length_ = length.value_or(0);
  body_read_ = 0;
  first_chunk_ = true;
  // For other versions the body is read and thrown away, then finishRequest() answers 505.
  discard_body_ = request_.version != "HTTP/1.1";
  // Form and upload state is per request and is cleared for each request on a kept-alive
  // connection.
  form_.clear();
  form_body_.clear();
  form_truncated_ = false;
  upload_reader_.reset();
  upload_.reset();
  upload_field_.reset();
  upload_failure_.reset();
  if (!discard_body_ && body_length_ > 0) {
    const std::string* type = request_.header("Content-Type");
    // Only a multipart Content-Type with a boundary gets an upload reader; any other body goes to
    // the form buffer.
    if (auto boundary = type ? multipartBoundary(*type) : std::nullopt)
      upload_reader_ = std::make_unique<MultipartUploadReader>(*boundary, user_agent_, this);
  }
  phase_ = Phase::Body;
  if (body_length_ > 0) watchBody();
  if (body_length_ > 0 && !discard_body_) {
    // A client that asked waits for it before sending the body; not when body bytes came with
    // the head (it did not wait), nor for another version (its body is only read past).
    if (in_begin_ == in_end_)
      for (const std::string& value : request_.headerValues("Expect"))
        if (equalsIgnoringCase(value, "100-continue")) {
          sendContinue();
          break;
        }
    // Posts the starting progress, 0, before any body byte is used.
    postProgress();
  }
}

void HTTPConnection::sendContinue() {
  const std::string text = ReplyHead(100).text();
  ssize_t n;
  do {
    // Sent straight on the native socket without waiting, beside asio. MSG_NOSIGNAL keeps a closed
    // peer from raising SIGPIPE, and EINTR retries.
    n = ::send(socket_.native_handle(), text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  // A failed send shows as a failed read next; bytes the socket did not take go out ahead of
  // the final reply.
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return;
  // The part the socket did not take is kept. For example, a 25-byte head of which 10 were sent
  // leaves 15 bytes, or all 25 on EAGAIN. sendReply() then puts them before the final reply's
  // head.
  interim_rest_ = text.substr(n < 0 ? 0 : size_t(n));
}

void HTTPConnection::watchBody() {
  dropWhenIdle(body_idle_, server_ ? server_->bodyIdleLimit() : HTTPServer::kDefaultBodyIdleLimit,
               Phase::Body, "Nothing of a request body arrived");
}

void HTTPConnection::dropWhenIdle(IdleDeadline& watch, std::chrono::milliseconds limit,
                                  Phase phase, const char* what) {
  // The callback holds only a weak reference, so the watch does not keep the connection alive. A
  // phase change before the limit makes it a no-op.
  watch.start(limit, [weak = weak_from_this(), limit, phase, what] {
    auto self = weak.lock();
    if (!self || self->phase_ != phase) return;
    logf("%s for %lld ms; connection dropped", what, static_cast<long long>(limit.count()));
    self->die();
  });
}

bool HTTPConnection::consumeBody() {
  // Returns true only once the whole announced body has been used.
  while (body_read_ < body_length_) {
    const size_t available = in_end_ - in_begin_;
    // For example, a 20000-byte body with 16380 already read allows a piece of at most 3620 bytes.
    const size_t chunk_max = size_t(std::min<int64_t>(kBodyChunkBytes, body_length_ - body_read_));
    if (available == 0) return false;
    // The first chunk of an upload carries the part head: take it whole, however the bytes
    // arrived.
    if (upload_reader_ && first_chunk_ && available < chunk_max) return false;
    const size_t n = std::min(available, chunk_max);
    handleBodyChunk(in_.get() + in_begin_, n);
    in_begin_ += n;
    body_read_ += int64_t(n);
    first_chunk_ = false;
    if (!discard_body_) postProgress();
    // A handler that ended the connection stops the loop at once.
    if (phase_ != Phase::Body) return false;
  }
  return true;
}

void HTTPConnection::handleBodyChunk(const char* data, size_t size) {
  if (discard_body_) return;
  if (upload_reader_) {
    upload_reader_->feedChunk(data, size);
    return;
  }
  // The form buffer never grows past the cap. With 65000 bytes held and an 8190-byte piece, only
  // 536 bytes are appended and the truncated flag is set.
  size_t room = kFormBodyCapBytes - form_body_.size();
  if (size > room) form_truncated_ = true;
  form_body_.append(data, std::min(size, room));
}

void HTTPConnection::postProgress() {
  auto& center = HTTPNotificationCenter::defaultCenter();
  // Posts nothing when no one observes or when there is no body, which also keeps the division
  // away from zero.
  if (!center.hasObservers() || body_length_ <= 0) return;
  // This is the share read so far: 1000 of 4000 bytes gives 0.25, posted as "0.250000".
  double fraction = 1.0 - double(body_length_ - body_read_) / double(body_length_);
  center.post(kUploadingProgressNotification, strformat("%f", fraction));
}

void HTTPConnection::finishRequest() {
  if (discard_body_) {
    // The body of another version was only read past; the 505 keeps the connection open.
    sendStatus(505, request_.version);
    return;
  }
  // A failure recorded earlier, such as a file that could not be created, is kept. Otherwise the
  // reader's final state decides.
  if (upload_reader_ && !upload_failure_) {
    switch (upload_reader_->state()) {
      case MultipartUploadReader::State::Done:
        // A finished multipart stream whose file is missing or unfinished counts as a write
        // failure.
        if (!upload_ || !upload_->finished()) upload_failure_ = writeFailure(upload_.get());
        break;
      case MultipartUploadReader::State::InPart:
        upload_failure_ = {400, "The upload ended before its closing delimiter."};
        break;
      case MultipartUploadReader::State::FirstChunk:
      case MultipartUploadReader::State::Ignoring:
        upload_failure_ = {400, "The upload's body is not a file part."};
        break;
    }
  }
  // An unfinished file is removed, and its form fields are erased so routing never sees a path or
  // name for it.
  if (upload_ && !upload_->finished()) {
    logf("Upload %s not complete; dropped", upload_->path().c_str());
    upload_->discard();
    upload_.reset();
    form_.erase("tmpfilename");
    if (upload_field_) form_.erase(*upload_field_);
  }
  if (!upload_reader_ && !form_body_.empty()) {
    std::string_view body = form_body_;
    // A truncated body is cut at its last '&', so a field split by the cap is dropped. "a=1&b=2…"
    // keeps only "a=1", and a body without '&' yields no fields.
    if (form_truncated_) {
      logf("URL-encoded body over %zu bytes: the rest is ignored", kFormBodyCapBytes);
      size_t amp = body.rfind('&');
      body = amp == std::string_view::npos ? std::string_view() : body.substr(0, amp);
    }
    parseURLEncodedForm(body, form_);
  }
  route();
}

// ---- Multipart upload events ----

HTTPConnection::UploadFailure HTTPConnection::writeFailure(const UploadFile* file) {
  // A null file, or any error other than a full disk, gets the general text with the default
  // not-stored end.
  if (file && isDiskFullError(file->error()))
    return {500, "The disk is full; the file could not be written.", kUploadEndDiskFull};
  return {500, "The file could not be written."};
}

bool HTTPConnection::partStarted(const PartHead& head) {
  const std::string& name = *head.file_name;
  upload_field_ = head.field_name;
  // The part's file name goes into its form field before any file exists.
  if (head.field_name) form_[*head.field_name] = name;
  // The start is announced before the checks, so any later ending, failure included, posts exactly
  // one "UploadingEnded".
  HTTPNotificationCenter::defaultCenter().post(kUploadingStartedNotification, name);
  upload_announced_ = true;
  if (phase_ == Phase::Closed || !server_) return false;

  std::string dir = server_->temporaryDirectory();
  std::error_code ec;
  // Errors here are ignored; a directory that is still missing shows up as a failed create()
  // below.
  std::filesystem::create_directories(dir, ec);
  auto file = std::make_unique<UploadFile>();
  // The temporary file gets a new UUID text as its name, never the name the client sent.
  if (!file->create(strformat("%s/%s", dir.c_str(), newUUIDText().c_str()))) {
    upload_failure_ = writeFailure(file.get());
    return false;
  }
  // Returns true only when a temporary file was created. That file's path is what handOverUpload()
  // later checks "tmpfilename" against.
  form_["tmpfilename"] = file->path();
  upload_ = std::move(file);
  return true;
}

void HTTPConnection::partData(const char* data, size_t size) {
  // Data arriving without a file, after a failed create, is dropped.
  if (upload_) upload_->write(data, size);
}

void HTTPConnection::partEnded() {
  if (upload_) upload_->finish();
}

// ---- Routing ----

void HTTPConnection::route() {
  // Body reading is over, so its idle watch stops before the reply phase begins.
  body_idle_.stop();
  phase_ = Phase::Replying;
  const std::string target = originFormTarget(request_.target);
  if (analyseFilesTarget(target).under_files) {
    HTTPFileService* service = server_ ? server_->fileService() : nullptr;
    if (!service) {
      // Only /files requests can hand an upload over; every other route removes it first.
      dropUpload();
      sendStatus(503);
      return;
    }
    routeFiles(service, target);
    return;
  }
  dropUpload();
  if (request_.method == "GET" || request_.method == "HEAD") {
    // Without a server the document root is empty, and the mapping decides what that gives.
    auto path = mapIntoDocumentRoot(target, server_ ? server_->documentRoot() : std::string());
    if (!path) {
      sendStatus(404);
      return;
    }
    sendFile(*path, request_.method == "HEAD");
    return;
  }
  // Every method except GET and HEAD outside /files gets 405.
  sendStatus(405);
}

void HTTPConnection::routeFiles(HTTPFileService* service, const std::string& target) {
  const FilesTarget files = analyseFilesTarget(target);
  // The file name must be a plain entry name before it reaches the service, for reads and deletes
  // alike.
  const bool plain_name = files.file_name && platform::fs::isPlainEntryName(*files.file_name);
  if (request_.method == "GET" || request_.method == "HEAD") {
    const bool head_only = request_.method == "HEAD";
    if (files.is_list) {
      sendList(service, head_only);
    } else if (plain_name) {
      sendFile(service->filePathForFileName(*files.file_name), head_only, true);
    } else {
      sendStatus(404);
    }
    return;
  }
  if (request_.method == "POST") {
    auto method = form_.find("_method");
    // A POST whose form has "_method" equal to "delete" in any case is a delete; every other POST
    // is an upload.
    if (method != form_.end() && equalsIgnoringCase(method->second, "delete")) {
      dropUpload();
      if (plain_name)
        service->fileShouldDelete(*files.file_name);
      else
        logf("Delete request without a usable file name: %s", target.c_str());
      // The redirect goes out only if the connection is still open after the service call.
      if (phase_ != Phase::Closed) sendRedirect("/");
    } else {
      handOverUpload(service);
    }
    return;
  }
  // Any other method under /files: no reply (beginRequest closes before the body is read).
  dropUpload();
  lingerAndClose();
}

void HTTPConnection::handOverUpload(HTTPFileService* service) {
  if (upload_failure_) {
    // A recorded failure ends the announced upload with its own end text, removes the file and
    // closes after the text.
    endUpload(upload_failure_->end);
    dropUpload();
    sendText(upload_failure_->status, upload_failure_->text, After::Close);
    return;
  }
  std::optional<std::string> name, temporary_path;
  if (auto it = form_.find("newfile"); it != form_.end()) name = it->second;
  // The field "tmpfilename" is only ever the file this request wrote: a value the client sent
  // itself (a URL-encoded field, or a part named so) would hand any file of the host over.
  if (auto it = form_.find("tmpfilename"); it != form_.end()) {
    if (upload_ && upload_->finished() && it->second == upload_->path())
      temporary_path = it->second;
    else
      logf("Form field \"tmpfilename\" not written by this upload; ignored");
  }
  // A missing name counts as no fault, so the service is called with no name.
  if (const auto fault = name ? platform::fs::newEntryNameFault(*name) : platform::fs::NewNameFault::None;
      fault != platform::fs::NewNameFault::None) {
    logf("Upload name \"%s\" can not be used; dropped", platform::fs::printableEntryName(*name).c_str());
    endUpload(kUploadEndBadName);
    dropUpload();
    sendText(400, std::string("The file name can not be used: ") + platform::fs::newEntryNameFaultText(fault) + ".",
             After::Close);
    return;
  }
  // From here the temporary file is known only through temporary_path, which goes to the service.
  if (upload_) upload_->release();
  upload_.reset();
  // The reply waits for the outcome, which may come later (a copy across file systems); the
  // connection reads nothing meanwhile. The outcome is told even when the client has left.
  service->newFileDidUpload(
      name, temporary_path,
      [weak = weak_from_this(), name = name.value_or(std::string()),
       announced = std::exchange(upload_announced_, false)](const UploadResult& result) {
        if (announced)
          HTTPNotificationCenter::defaultCenter().post(kUploadingEndedNotification,
                                                       uploadEndText(result.outcome));
        auto self = weak.lock();
        // The reply goes out only if the connection still exists and is open when the outcome
        // arrives.
        if (self && self->phase_ != Phase::Closed) self->answerUpload(result, name);
      });
}

void HTTPConnection::answerUpload(const UploadResult& result, const std::string& name) {
  // NothingAsked is answered like a stored upload. Every error reply closes the connection after
  // its text.
  switch (result.outcome) {
    case UploadOutcome::Stored:
    case UploadOutcome::NothingAsked:
      sendRedirect("/");
      return;
    case UploadOutcome::NameTaken:
      sendText(409, name + " exists already; the upload was not stored.", After::Close);
      return;
    case UploadOutcome::BadName:
      sendText(400, name + " can not be used as a file name: " + result.reason, After::Close);
      return;
    case UploadOutcome::DiskFull:
    case UploadOutcome::Failed:
      sendText(500, name + " could not be stored: " + result.reason, After::Close);
      return;
  }
}

void HTTPConnection::endUpload(const char* how) {
  // Posts at most once per announced upload, however many paths reach it.
  if (!std::exchange(upload_announced_, false)) return;
  HTTPNotificationCenter::defaultCenter().post(kUploadingEndedNotification, how);
}

void HTTPConnection::dropUpload() {
  endUpload(kUploadEndNotStored);
  // discard() removes the temporary file; reset() then drops the object.
  if (upload_) upload_->discard();
  upload_.reset();
}

// ---- Replies ----

void HTTPConnection::sendStatus(int status, const std::string& version) {
  // Only 400 closes by default; other statuses keep the connection for the next request.
  sendStatus(status, version, status == 400 ? After::Close : After::KeepAlive);
}

void HTTPConnection::sendStatus(int status, const std::string& version, After after) {
  phase_ = Phase::Replying;
  ReplyHead head(status, version);
  head.add("Content-Length", "0").addDateAndAcceptRanges();
  sendReply(head.text(), {}, -1, after);
}

void HTTPConnection::sendText(int status, const std::string& text, After after) {
  phase_ = Phase::Replying;
  ReplyHead head(status);
  head.add("Content-Type", "text/plain; charset=utf-8")
      .add("Content-Length", std::to_string(text.size()))
      .addDateAndAcceptRanges();
  std::vector<Segment> body;
  body.push_back({text});
  sendReply(head.text(), std::move(body), -1, after);
}

void HTTPConnection::sendFile(const std::string& path, bool head_only, bool resolved_path) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer and stall the loop; it is then refused
  // as not a regular file. A file service's path has its links resolved: it is opened only while
  // it still is that file, not through a link that appeared on the way meanwhile.
  int fd = resolved_path ? platform::fs::host::openInside(path, path, O_RDONLY | O_NONBLOCK)
                         : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  // A missing, unreadable, non-regular or empty file gets 404; an empty regular file is refused
  // too.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    if (fd >= 0) ::close(fd);
    sendStatus(404);
    return;
  }
  const uint64_t size = uint64_t(st.st_size);
  std::optional<std::vector<ByteRange>> ranges;
  // With no Range header, or no value from parsing, the whole file goes out with 200.
  if (const std::string* value = request_.header("Range")) ranges = parseByteRanges(*value, size);

  std::vector<Segment> body;
  std::string head;
  if (!ranges) {
    ReplyHead reply(200);
    reply.add("Content-Length", std::to_string(size)).addDateAndAcceptRanges();
    head = reply.text();
    body.push_back({{}, true, 0, size});
  } else if (ranges->size() == 1) {
    const ByteRange& r = ranges->front();
    ReplyHead reply(206);
    reply.add("Content-Length", std::to_string(r.length()))
        .add("Content-Range", contentRangeValue(r, size))
        .addDateAndAcceptRanges();
    head = reply.text();
    body.push_back({{}, true, r.first, r.length()});
  } else {
    const std::string boundary = newUUIDText();
    // The length counts every part head, every range and the tail. With part heads of 80 and 82
    // bytes, ranges of 100 and 50 bytes and a 44-byte tail, it is 80+100+82+50+44 = 356.
    uint64_t total = 0;
    for (const ByteRange& r : *ranges) {
      std::string part_head =
          "\r\n--" + boundary + "\r\nContent-Range: " + contentRangeValue(r, size) + "\r\n\r\n";
      total += part_head.size() + r.length();
      body.push_back({std::move(part_head)});
      body.push_back({{}, true, r.first, r.length()});
    }
    std::string tail = "\r\n--" + boundary + "--\r\n";
    total += tail.size();
    body.push_back({std::move(tail)});
    ReplyHead reply(206);
    reply.add("Content-Type", "multipart/byteranges; boundary=" + boundary)
        .add("Content-Length", std::to_string(total))
        .addDateAndAcceptRanges();
    head = reply.text();
  }
  if (head_only) {
    ::close(fd);
    sendReply(std::move(head), {}, -1, After::KeepAlive);
    return;
  }
  sendReply(std::move(head), std::move(body), fd, After::KeepAlive);
}

void HTTPConnection::sendList(HTTPFileService* service, bool head_only) {
  std::vector<std::string> names;
  const int count = service->numberOfFiles();
  for (int i = 0; i < count; ++i) names.push_back(service->fileNameAtIndex(i));
  std::string text = fileListText(names);
  ReplyHead reply(200);
  reply.add("Content-Length", std::to_string(text.size()))
      .add("Content-Type", "text/plain; charset=utf-8")
      .add("Cache-Control", "private, max-age=0, must-revalidate")
      .addDateAndAcceptRanges();
  std::vector<Segment> body;
  if (!head_only) body.push_back({std::move(text)});
  // The list reply always closes the connection, even for HEAD.
  sendReply(reply.text(), std::move(body), -1, After::Close);
}

void HTTPConnection::sendRedirect(const std::string& location) {
  std::string text = redirectBody(location);
  ReplyHead reply(302);
  reply.add("Location", location)
      .add("Content-Type", "text/html; charset=utf-8")
      .add("Content-Length", std::to_string(text.size()));
  std::vector<Segment> body;
  body.push_back({std::move(text)});
  // The redirect closes the connection; an upload's success reply goes through here.
  sendReply(reply.text(), std::move(body), -1, After::Close);
}

void HTTPConnection::sendReply(std::string head, std::vector<Segment> body, int fd, After after) {
  if (phase_ == Phase::Closed) {
    // A reply for a closed connection still closes its file, so the descriptor is not kept.
    if (fd >= 0) ::close(fd);
    return;
  }
  phase_ = Phase::Replying;
  // A client that asked to close gets its reply, then the close.
  after_ = headerListHolds(request_.headerValues("Connection"), "close") ? After::Close : after;
  // Any file of an earlier reply that is still open is closed before the new one takes its place.
  if (reply_fd_ >= 0) ::close(reply_fd_);
  reply_fd_ = fd;
  // The head and the bytes that follow it directly go out in one write.
  segments_.clear();
  segments_.push_back({std::move(interim_rest_) + head});
  interim_rest_.clear();
  // Adjacent byte segments merge, and empty file ranges are skipped. A two-range reply becomes
  // [head+part head 1, range 1, part head 2, range 2, tail].
  for (Segment& s : body) {
    if (!s.from_file && !segments_.back().from_file)
      segments_.back().bytes += s.bytes;
    else if (!s.from_file || s.length > 0)
      segments_.push_back(std::move(s));
  }
  segment_index_ = 0;
  segment_done_ = 0;
  head_written_ = false;
  // A file reply goes out corked: the head and the file's first bytes share full segments, and
  // no short segment is pushed at each piece's end. replySent() uncorks.
  setCorked(reply_fd_ >= 0);
  // The head always forms all of segment 0, possibly with bytes merged after it; head_written_ is
  // set when segment 0's write completes.
  head_timer_.expires_after(kHeadWriteLimit);
  head_timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
    auto self = weak.lock();
    if (ec || !self || self->head_written_ || self->phase_ == Phase::Closed) return;
    logf("Reply head not written within 30 s; connection dropped");
    self->die();
  });
  // Each write or sendfile progress stamps reply_idle_, so only a client that takes nothing for
  // the limit is dropped.
  dropWhenIdle(reply_idle_, server_ ? server_->sendIdleLimit() : HTTPServer::kDefaultSendIdleLimit,
               Phase::Replying, "The client took nothing of a reply");
  writeNextSegment();
}

void HTTPConnection::writeNextSegment() {
  if (phase_ == Phase::Closed) return;
  if (segment_index_ == segments_.size()) {
    replySent();
    return;
  }
  Segment& segment = segments_[segment_index_];
  // Each segment starts from its first byte.
  segment_done_ = 0;
  if (segment.from_file) {
    pumpFile();
    return;
  }
  // async_write completes only once the whole segment is written, or fails.
  boost::asio::async_write(socket_, boost::asio::buffer(segment.bytes),
                           [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                             if (self->phase_ == Phase::Closed) return;
                             if (ec) {
                               self->die();
                               return;
                             }
                             self->reply_idle_.stamp();
                             if (self->segment_index_ == 0) {
                               self->head_written_ = true;
                               self->head_timer_.cancel();
                             }
                             ++self->segment_index_;
                             self->writeNextSegment();
                           });
}

void HTTPConnection::pumpFile() {
  if (phase_ == Phase::Closed) return;
  Segment& segment = segments_[segment_index_];
  // Held only around the sendfile calls, and released before moving on to the next segment.
  std::optional<ScopedSigpipeBlock> no_sigpipe(std::in_place);
  // At most 8 pieces of 512 KiB, that is 4 MiB, go out per turn before control returns to the
  // loop.
  for (int piece = 0; piece < kPiecesPerTurn; ++piece) {
    if (segment_done_ == segment.length) {
      no_sigpipe.reset();
      ++segment_index_;
      writeNextSegment();
      return;
    }
    // sendfile() moves only this local offset copy; segment_done_ carries the progress between
    // calls.
    off_t offset = off_t(segment.offset + segment_done_);
    size_t want = size_t(std::min(kFilePieceBytes, segment.length - segment_done_));
    ssize_t n = ::sendfile(socket_.native_handle(), reply_fd_, &offset, want);
    if (n > 0) {
      segment_done_ += uint64_t(n);
      reply_idle_.stamp();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full socket buffer waits for writability, then continues from segment_done_.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      socket_.async_wait(boost::asio::ip::tcp::socket::wait_write,
                         [self = shared_from_this()](const boost::system::error_code& ec) {
                           if (self->phase_ == Phase::Closed) return;
                           if (ec) {
                             self->die();
                             return;
                           }
                           self->pumpFile();
                         });
      return;
    }
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
      // When the kernel cannot sendfile this pair, the copy path takes over from the same byte.
      copyFileThroughBuffer();
      return;
    }
    // The file ended early or could not be read: the promised length cannot be kept.
    logf("Sending file failed: %s", n < 0 ? std::strerror(errno) : "file shorter than announced");
    die();
    return;
  }
  // Let the loop serve others before the next pieces.
  boost::asio::post(socket_.get_executor(), [self = shared_from_this()] { self->pumpFile(); });
}

void HTTPConnection::copyFileThroughBuffer() {
  if (phase_ == Phase::Closed) return;
  Segment& segment = segments_[segment_index_];
  if (segment_done_ == segment.length) {
    ++segment_index_;
    writeNextSegment();
    return;
  }
  // Allocated once, on first need, and kept for later file segments on this connection.
  if (!copy_buffer_) copy_buffer_ = std::make_unique<char[]>(kFilePieceBytes);
  size_t want = size_t(std::min(kFilePieceBytes, segment.length - segment_done_));
  ssize_t n;
  do {
    n = ::pread(reply_fd_, copy_buffer_.get(), want, off_t(segment.offset + segment_done_));
  } while (n < 0 && errno == EINTR);
  // The copy path needs n > 0; a file shorter than announced ends the connection.
  if (n <= 0) {
    logf("Reading file failed: %s", n < 0 ? std::strerror(errno) : "file shorter than announced");
    die();
    return;
  }
  boost::asio::async_write(
      socket_, boost::asio::buffer(copy_buffer_.get(), size_t(n)),
      [self = shared_from_this()](const boost::system::error_code& ec, size_t written) {
        if (self->phase_ == Phase::Closed) return;
        if (ec) {
          self->die();
          return;
        }
        // written equals n here, because async_write completes only on a full write or an error.
        self->segment_done_ += written;
        self->reply_idle_.stamp();
        self->copyFileThroughBuffer();
      });
}

void HTTPConnection::setCorked(bool corked) {
  if (corked == corked_) return;
  int on = corked ? 1 : 0;
  // corked_ changes only when setsockopt succeeds, so a failed change is tried again on the next
  // call.
  if (::setsockopt(socket_.native_handle(), IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0)
    corked_ = corked;
}

void HTTPConnection::replySent() {
  head_timer_.cancel();
  reply_idle_.stop();
  // Uncorking pushes out the last partial segment of a file reply.
  setCorked(false);
  if (reply_fd_ >= 0) ::close(reply_fd_);
  reply_fd_ = -1;
  segments_.clear();
  if (after_ == After::Close) {
    lingerAndClose();
    return;
  }
  // Bytes of a next request already buffered are parsed at once by process().
  awaitHead();
  process();
}

void HTTPConnection::lingerAndClose() {
  // Close our side, then read what the peer still sends until it closes, so that unread bytes do
  // not turn the close into a reset that could destroy the reply in flight.
  boost::system::error_code ec;
  // Sends our FIN while reading stays open.
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
  phase_ = Phase::Lingering;
  linger_timer_.expires_after(kLingerLimit);
  linger_timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
    auto self = weak.lock();
    // After 5 s of lingering, the connection is torn down whatever the peer does.
    if (!ec && self) self->die();
  });
  // process() in the Lingering phase starts the draining reads.
  process();
}

void HTTPConnection::die() {
  if (phase_ == Phase::Closed) return;
  // Keeps this object alive until die() returns, whatever the server does with its own reference.
  auto self = shared_from_this();
  phase_ = Phase::Closed;
  boost::system::error_code ec;
  socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  request_head_timer_.cancel();
  body_idle_.stop();
  head_timer_.cancel();
  reply_idle_.stop();
  linger_timer_.cancel();
  if (reply_fd_ >= 0) ::close(reply_fd_);
  reply_fd_ = -1;
  // The stopped end is posted first, so the not-stored end in dropUpload() finds nothing left to
  // post.
  endUpload(kUploadEndStopped);
  dropUpload();
  if (HTTPServer* server = server_) {
    // server_ is cleared before the call, so connectionDidDie() runs at most once per connection.
    server_ = nullptr;
    server->connectionDidDie(this);
  }
}

}  // namespace velk
