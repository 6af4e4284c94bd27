// One client connection of the transfer server: reads request heads and bodies, streams uploads
// to a temporary file, routes each request and sends its reply. Runs on the main loop.
//
// Life: reading head -> reading body (when announced) -> routed -> sending reply -> the next head
// on the same connection (file and error replies) or closed (list, redirect, 400, an upload's
// failure, a request that asked with "Connection: close"). A request under /files with a method
// other than GET, HEAD or POST gets no reply: the connection is closed once its head is read. An
// upload's reply waits for the file
// service's outcome: the redirect when it was stored (or nothing was to be stored), else an error
// status with a short text; "UploadingEnded" tells observers how each announced upload ended. A
// body sent with a Transfer-Encoding other than "identity" is refused (411) and the connection
// closed. A request head must be whole within the server's time limit, counted from the
// connection's start or its previous reply, or the connection is closed; a body from which
// nothing arrives for the server's idle limit is dropped with the connection, while one that
// keeps arriving is not timed; likewise a reply the client takes nothing of for the server's send
// limit. "Expect: 100-continue" is answered before a body is read.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "network/http_file_service.h"
#include "network/http_head.h"
#include "network/idle_deadline.h"
#include "network/http_notifications.h"
#include "network/multipart_upload.h"
#include "network/upload_file.h"
#include "network/url_text.h"

namespace velk {

class HTTPServer;
class HTTPFileService;

class HTTPConnection : public std::enable_shared_from_this<HTTPConnection>,
                       public MultipartUploadReader::Sink {
 public:
  HTTPConnection(boost::asio::ip::tcp::socket socket, HTTPServer* server);
  ~HTTPConnection() override;
  HTTPConnection(const HTTPConnection&) = delete;
  HTTPConnection& operator=(const HTTPConnection&) = delete;

  void start();
  // Closes the socket and drops an unfinished upload without telling the server.
  void abort();

 private:
  enum class Phase { Head, Body, Replying, Lingering, Closed };
  enum class After { KeepAlive, Close };
  // A piece of a reply: bytes, or a range of the reply's file.
  struct Segment {
    std::string bytes;
    bool from_file = false;
    uint64_t offset = 0;
    uint64_t length = 0;
  };

  // Reading.
  // Starts the time limit for the next request head.
  void awaitHead();
  void readMore();
  // Small while heads are read, large while a body streams; keeps the unread bytes.
  void resizeReadBuffer();
  void process();
  void beginRequest();
  // "HTTP/1.1 100 Continue" to a client that waits for it before sending the body.
  void sendContinue();
  // Starts the idle limit of the body being read.
  void watchBody();
  // Starts the watch: the connection is dropped (and the reason logged) when it passes the limit
  // without progress while still in that phase.
  void dropWhenIdle(IdleDeadline& watch, std::chrono::milliseconds limit, Phase phase,
                    const char* what);
  bool consumeBody();
  void handleBodyChunk(const char* data, size_t size);
  void postProgress();
  void finishRequest();

  // Routing.
  void route();
  void routeFiles(HTTPFileService* service, const std::string& target);
  void handOverUpload(HTTPFileService* service);
  void answerUpload(const UploadResult& result, const std::string& name);
  // Posts "UploadingEnded" with how for the announced upload, once.
  void endUpload(const char* how);
  // Removes this request's upload file; an announced upload ends as not stored.
  void dropUpload();

  // Replies.
  void sendStatus(int status, const std::string& version = "HTTP/1.1");
  void sendStatus(int status, const std::string& version, After after);
  // A short plain-text reply (why a request failed).
  void sendText(int status, const std::string& text, After after);
  void sendFile(const std::string& path, bool head_only, bool resolved_path = false);
  void sendList(HTTPFileService* service, bool head_only);
  void sendRedirect(const std::string& location);
  void sendReply(std::string head, std::vector<Segment> body, int fd, After after);
  void writeNextSegment();
  void pumpFile();
  void copyFileThroughBuffer();
  void setCorked(bool corked);
  void replySent();
  void lingerAndClose();
  void die();

  // Multipart upload events.
  bool partStarted(const PartHead& head) override;
  void partData(const char* data, size_t size) override;
  void partEnded() override;

  boost::asio::ip::tcp::socket socket_;
  HTTPServer* server_;  // cleared when the server drops this connection
  Phase phase_ = Phase::Head;
  bool reading_ = false;

  // Received bytes not yet used: in_[in_begin_, in_end_) of in_capacity_ bytes.
  std::unique_ptr<char[]> in_;
  size_t in_capacity_ = 0;
  size_t in_begin_ = 0;
  size_t in_end_ = 0;

  // The request being read.
  HTTPHeadReader head_reader_;
  bool head_started_ = false;   // bytes of the awaited head have arrived
  uint64_t head_wait_ = 0;      // advanced per awaited head; older limit handlers do nothing
  boost::asio::steady_timer request_head_timer_;
  HTTPRequestHead request_;
  bool first_request_ = true;
  std::string user_agent_;  // of the first request
  int64_t body_length_ = 0;
  int64_t body_read_ = 0;
  IdleDeadline body_idle_;  // stamped by every read while a body is read
  bool first_chunk_ = true;
  bool discard_body_ = false;
  FormFields form_;
  std::string form_body_;  // URL-encoded body, capped
  bool form_truncated_ = false;
  std::unique_ptr<MultipartUploadReader> upload_reader_;
  std::unique_ptr<UploadFile> upload_;
  std::optional<std::string> upload_field_;
  bool upload_announced_ = false;  // "UploadingStarted" posted, "UploadingEnded" not yet
  // Why this request's upload cannot be stored, as the reply tells it.
  struct UploadFailure {
    int status;
    std::string text;
    const char* end = kUploadEndNotStored;  // as "UploadingEnded" tells it
  };
  std::optional<UploadFailure> upload_failure_;
  // The failure of an upload file that could not be made or written (null: none was made).
  static UploadFailure writeFailure(const UploadFile* file);

  // The reply being sent.
  std::string interim_rest_;  // of "100 Continue" when the socket took only part; sent first
  std::vector<Segment> segments_;
  size_t segment_index_ = 0;
  uint64_t segment_done_ = 0;
  int reply_fd_ = -1;
  After after_ = After::KeepAlive;
  bool head_written_ = false;
  bool corked_ = false;  // TCP_CORK is set on the socket
  std::unique_ptr<char[]> copy_buffer_;  // when the kernel cannot send the file directly
  boost::asio::steady_timer head_timer_;
  IdleDeadline reply_idle_;  // stamped by every write of the reply
  boost::asio::steady_timer linger_timer_;
};

}  // namespace velk
