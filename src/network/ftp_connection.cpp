/*
 * Runs one FTP session on an asio executor. Bytes read from the control socket collect in in_.
 * processLines cuts them into lines for handleLine, which finds a member handler through the
 * server's command table. Handlers answer through reply, whose text writeReplies sends with one
 * write outstanding at a time. LIST, RETR and STOR queue a Transfer that runTransfer starts once
 * PASV, EPSV, PORT, EPRT or LPRT has produced a connected data socket, and each transfer ends in
 * finishTransfer or dataFailed. data_generation_ is raised whenever a data connection is dropped,
 * so callbacks of the old one return early; die tears everything down once.
 */
#include "network/ftp_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "network/ftp_listing.h"
#include "network/ftp_server.h"
#include "network/ftp_upload_files.h"
#include "network/listen_socket.h"
#include "network/sigpipe_block.h"
#include "platform/core/log.h"
#include "platform/core/path_util.h"
#include "platform/core/runloop.h"
#include "platform/core/strformat.h"
#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"

namespace velk {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Buffer for upload reads and for the pread fallback of sends; made on first need and kept for
// later transfers.
constexpr size_t kDataBufferBytes = 1024 * 1024;
// Most bytes asked of one sendfile call; with kPiecesPerTurn that is up to 32 MiB before the loop
// serves others.
constexpr size_t kSendPieceBytes = 4 * 1024 * 1024;
// Pieces sent in one go before other connections get a turn.
constexpr int kPiecesPerTurn = 8;
// Binds tried, each with a fresh port from the server, before PASV or EPSV gives up with 425.
constexpr int kPassivePortTries = 64;
// Command lines handled in one turn of the loop before other connections get a turn.
constexpr int kLinesPerTurn = 32;
// Reply text waiting for a client that does not read beyond which its lines wait.
constexpr size_t kReplyBacklogBytes = 64 * 1024;
// After the client closes an upload's data connection, how long to let its control connection
// show whether the client is still there before the upload counts as complete.
constexpr auto kUploadSettleTime = std::chrono::milliseconds(20);

const char* const kGreeting = "220 VelkPlayer FTP service ready.";
const char* const kSyntaxError = "501 Syntax error in parameters or arguments.";
const char* const kTransferComplete = "226 Transfer complete.";
const char* const kTransferAborted = "426 Connection closed; transfer aborted.";
const char* const kLocalError = "451 Requested action aborted: local error in processing.";
const char* const kCannotOpenData = "425 Can't open data connection.";
const char* const kTransferWaits = "450 A transfer is already waiting for its data connection.";

}  // namespace

// Sessions start in the server's root folder. Both timers use the control socket's executor, so
// their callbacks run on the same executor as the socket handlers.
FTPConnection::FTPConnection(tcp::socket socket, FTPServer* server)
    : control_(std::move(socket)),
      server_(server),
      current_folder_(server->rootFolder()),
      settle_timer_(control_.get_executor()),
      transfer_idle_(control_.get_executor()) {}

FTPConnection::~FTPConnection() = default;

// Updated on each control read, each data progress and each transfer end; timeOut logs the idle
// time measured from this value.
void FTPConnection::noteActivity() {
  if (server_) last_activity_ms_ = server_->loop_.now();
}

void FTPConnection::noteDataProgress() {
  noteActivity();
  transfer_idle_.stamp();
}

void FTPConnection::start() {
  noteActivity();
  boost::system::error_code ec;
  // no_delay sends short reply lines without waiting to coalesce them; a failure to set it is
  // ignored.
  control_.set_option(tcp::no_delay(true), ec);
  reply(kGreeting);
  readMore();
}

void FTPConnection::abort() {
  // server_ is cleared first so that die does not report back through connectionDidEnd.
  server_ = nullptr;
  die();
}

void FTPConnection::timeOut(
    const std::function<void(tcp::socket, const std::string&)>& dismiss) {
  server_ = nullptr;
  if (closed_) return;
  logf("FTP session idle for %lld ms ended to make room",
       static_cast<long long>(platform::MainLoop::main().now() - last_activity_ms_));
  // With a reply write under way the socket is not handed over and no 421 is sent. Otherwise the
  // socket moves to dismiss with the 421 line, and die then closes only the moved-from socket.
  if (!writing_) {
    // The read under way ends (aborted) with the socket no longer ours.
    boost::system::error_code ec;
    control_.cancel(ec);
    dismiss(tcp::socket(std::move(control_)), ftpReplyLine("421 Timeout.") + "\r\n");
  }
  die();
}

void FTPConnection::die() {
  if (closed_) return;
  // The held reference keeps this object alive through the calls below, even if the server
  // releases its own in connectionDidEnd.
  auto self = shared_from_this();
  closed_ = true;
  boost::system::error_code ec;
  control_.shutdown(tcp::socket::shutdown_both, ec);
  control_.close(ec);
  settle_timer_.cancel();
  transfer_idle_.stop();
  // Raising the generation makes every data callback still queued return without acting.
  ++data_generation_;
  if (passive_) passive_->close(ec);
  if (data_) data_->close(ec);
  passive_.reset();
  data_.reset();
  // An unfinished upload removes its hidden file as it goes.
  transfers_.clear();
  transfer_running_ = false;
  if (FTPServer* server = server_) {
    server_ = nullptr;
    server->connectionDidEnd(this);
  }
}

// ---- Control connection ----

void FTPConnection::readMore() {
  // One read at a time. Once QUIT has asked to close after its replies, nothing more is read.
  if (reading_ || closed_ || close_after_replies_) return;
  reading_ = true;
  control_.async_read_some(
      asio::buffer(read_buffer_),
      [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
        self->reading_ = false;
        if (self->closed_) return;
        if (ec) {
          self->die();
          return;
        }
        // Raw bytes collect in in_ until processLines cuts whole lines out of them.
        self->in_.append(self->read_buffer_.data(), n);
        self->noteActivity();
        self->processLines();
      });
}

void FTPConnection::processLines() {
  // A queued processLinesLater call will handle the lines, so this call would only duplicate it.
  if (closed_ || close_after_replies_ || lines_posted_) return;
  size_t start = 0;
  int handled = 0;
  bool more = false;  // whole lines left for a later turn
  while (!closed_ && !close_after_replies_) {
    // Both queued replies and the batch being written count: a client that sends commands but
    // never reads its replies stops being served at 64 KiB.
    if (replies_.size() + replies_writing_bytes_ >= kReplyBacklogBytes) {
      // Resumed when the client has taken its replies (writeReplies).
      paused_for_replies_ = true;
      break;
    }
    const size_t end = in_.find('\n', start);
    if (end == std::string::npos) break;
    if (transfer_running_) {
      // A line after an upload's data ended shows the client is still there: the upload is
      // kept and answered before the line. Any other line waits for the transfer's end, so that
      // replies keep the order of the commands.
      if (!upload_settling_) {
        lines_held_ = true;
        break;
      }
      commitUpload(true);
      if (closed_) return;
    }
    // After a QUIT that waits for a transfer, later lines stay in in_ untouched.
    if (quit_pending_) break;
    if (handled == kLinesPerTurn) {
      more = true;
      break;
    }
    ++handled;
    // start moves past the "\n". The line keeps a trailing "\r" until after the length check.
    std::string line = in_.substr(start, end - start);
    start = end + 1;
    // The tail of a line already refused as too long ends at this newline and is dropped without a
    // second reply.
    if (discarding_line_) {
      discarding_line_ = false;
      continue;
    }
    // The limit includes the line end: 4095 bytes before "\n" pass, 4096 do not.
    if (line.size() + 1 > kFTPMaxCommandLineBytes) {
      reply("500 Command line too long.");
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    handleLine(line);
  }
  if (closed_) return;
  // Handled lines are erased once after the loop, so a batch costs one shift of the buffer.
  in_.erase(0, start);
  if (close_after_replies_ || paused_for_replies_ || lines_held_ || quit_pending_) return;
  if (more) {
    processLinesLater();
    return;
  }
  // Reached only with no whole line left in in_, so anything this long is one unfinished line.
  if (in_.size() >= kFTPMaxCommandLineBytes) {
    // No line end within the limit: refuse the line and skip to its end.
    in_.clear();
    if (!discarding_line_) reply("500 Command line too long.");
    discarding_line_ = true;
  }
  // Only now, with every whole line handled, is more read.
  readMore();
}

void FTPConnection::processLinesLater() {
  // The flag keeps at most one call queued. Posting lets other handlers on the executor run before
  // the next batch.
  lines_posted_ = true;
  asio::post(control_.get_executor(), [self = shared_from_this()] {
    self->lines_posted_ = false;
    self->processLines();
  });
}

FTPConnection::Handler FTPConnection::handlerNamed(const std::string& name) {
  // Maps the handler names of the server's command table to member functions. A name missing here
  // yields nullptr, which handleLine answers with 500.
  static const std::map<std::string, Handler> kHandlers = {
      {"doUser", &FTPConnection::doUser}, {"doPass", &FTPConnection::doPass},
      {"doQuit", &FTPConnection::doQuit}, {"doSyst", &FTPConnection::doSyst},
      {"doStat", &FTPConnection::doStat}, {"doFeat", &FTPConnection::doFeat},
      {"doOpts", &FTPConnection::doOpts}, {"doType", &FTPConnection::doType},
      {"doNoop", &FTPConnection::doNoop}, {"doPwd", &FTPConnection::doPwd},
      {"doCwd", &FTPConnection::doCwd},   {"doCdup", &FTPConnection::doCdup},
      {"doMkd", &FTPConnection::doMkd},   {"doDele", &FTPConnection::doDele},
      {"doRmd", &FTPConnection::doRmd},
      {"doSize", &FTPConnection::doSize}, {"doRnfr", &FTPConnection::doRnfr},
      {"doRnto", &FTPConnection::doRnto}, {"doPasv", &FTPConnection::doPasv},
      {"doEpsv", &FTPConnection::doEpsv}, {"doPort", &FTPConnection::doPort},
      {"doEprt", &FTPConnection::doEprt}, {"doLprt", &FTPConnection::doLprt},
      {"doList", &FTPConnection::doList}, {"doRetr", &FTPConnection::doRetr},
      {"doStor", &FTPConnection::doStor}, {"doMlst", &FTPConnection::doMlst},
  };
  auto it = kHandlers.find(name);
  return it == kHandlers.end() ? nullptr : it->second;
}

void FTPConnection::handleLine(std::string_view line) {
  const FTPCommandLine command = parseFTPCommandLine(line);
  // Blank lines get no reply, and a connection cut off from its server handles nothing.
  if (command.word.empty() || !server_) return;
  Handler handler = nullptr;
  // The table is looked up by the lower-cased word, so "retr" and "RETR" reach the same handler.
  if (auto name = server_->handlerForCommand(command.key)) handler = handlerNamed(*name);
  if (!handler) {
    reply(strformat("500 '%s': command not understood.", command.word.c_str()));
    return;
  }
  (this->*handler)(command);
}

void FTPConnection::reply(const std::string& line) {
  // Nothing follows the goodbye of QUIT.
  if (closed_ || close_after_replies_) return;
  // ftpReplyLine keeps an echoed name from splitting the reply into extra lines.
  replies_ += ftpReplyLine(line);
  replies_ += "\r\n";
  writeReplies();
}

void FTPConnection::writeReplies() {
  // Only one async_write is outstanding. Lines queued meanwhile are sent when its handler calls
  // back here.
  if (writing_ || closed_) return;
  if (replies_.empty()) {
    // With nothing left to send, the close requested by QUIT happens now.
    if (close_after_replies_) die();
    return;
  }
  // The text moves into a shared string captured by the handler, so its buffer lives until the
  // write ends while replies_ collects new lines.
  auto text = std::make_shared<std::string>(std::move(replies_));
  replies_ = std::string();
  replies_writing_bytes_ = text->size();
  writing_ = true;
  asio::async_write(control_, asio::buffer(*text),
                    [self = shared_from_this(), text](const boost::system::error_code& ec, size_t) {
                      self->writing_ = false;
                      self->replies_writing_bytes_ = 0;
                      if (self->closed_) return;
                      if (ec) {
                        self->die();
                        return;
                      }
                      self->writeReplies();
                      // Lines paused because of the reply backlog resume once a finished write has
                      // drained it.
                      if (self->paused_for_replies_ && !self->closed_) {
                        self->paused_for_replies_ = false;
                        self->processLines();
                      }
                    });
}

void FTPConnection::closeAfterReplies() {
  // The flag stops reading (readMore and processLines check it) and new replies, and writeReplies
  // calls die once the queue is empty.
  close_after_replies_ = true;
  writeReplies();
}

// ---- Paths ----

bool FTPConnection::needsName(const FTPCommandLine& c) {
  // Uses name, the arguments joined, so "STOR a b" counts as naming "a b".
  if (!c.name.empty()) return true;
  reply(kSyntaxError);
  return false;
}

std::optional<FTPPath> FTPConnection::namedPath(const FTPCommandLine& c) {
  if (!needsName(c)) return std::nullopt;
  bool too_long = false;
  auto path = pathFor(c.name, false, &too_long);
  if (!path) reply(refusalOf(c.name, too_long));
  return path;
}

// too_long is set only when resolving fails and the path could not fit the host file system; it
// selects between the two refusals of refusalOf.
std::optional<FTPPath> FTPConnection::pathFor(const std::string& name, bool resolve_links, bool* too_long) {
  if (too_long) *too_long = false;
  if (!server_) return std::nullopt;
  auto device = ftpDevicePath(current_folder_, name);
  if (!device) return std::nullopt;
  auto path = server_->root().resolve(*device, resolve_links);
  if (!path && too_long) *too_long = !server_->root().fitsFileSystem(*device);
  return path;
}

bool FTPConnection::refuseNewName(const FTPCommandLine& c) {
  const auto fault = platform::fs::characterFault(c.name);
  if (fault == platform::fs::NewNameFault::None) return false;
  reply(strformat("553 %s: %s.", platform::fs::printableEntryName(c.name).c_str(),
                  platform::fs::newEntryNameFaultText(fault)));
  return true;
}

std::string FTPConnection::refusalOf(const std::string& name, bool too_long) {
  return strformat(too_long ? "550 %s: File name too long." : "550 %s: Permission denied.", name.c_str());
}

bool FTPConnection::isProtected(const FTPPath& path) const {
  if (!server_) return true;
  // Links are resolved first, so a link naming the root folder is protected like the folder
  // itself.
  auto resolved = server_->root().resolve(path.device, true);
  const std::string device = resolved ? resolved->device : path.device;
  // "/" and the folder sessions start in, and every folder holding it.
  const std::string& root_folder = server_->rootFolder();
  if (device == "/" || device == root_folder) return true;
  // An ancestor of the root folder is a prefix of it followed by "/". With root "/a/b", "/a" is
  // protected, while "/a/bx" and "/a/b/c" are not.
  return root_folder.size() > device.size() && root_folder.compare(0, device.size(), device) == 0 &&
         root_folder[device.size()] == '/';
}

std::optional<platform::fs::host::HeldEntry> FTPConnection::heldEntry(const FTPPath& path,
                                                                      bool make_folders) const {
  if (!server_) return std::nullopt;
  return server_->root().folder().entry(path.host, make_folders);
}

int FTPConnection::openInRoot(const FTPPath& path, int flags) const {
  if (!server_) {
    errno = EACCES;
    return -1;
  }
  return server_->root().folder().open(path.host, flags);
}

bool FTPConnection::isEnterableFolder(const std::optional<FTPPath>& path) const {
  if (!path) return false;
  // O_PATH opens without read permission, and O_DIRECTORY makes a non-folder fail. faccessat on
  // "." then checks search permission on the folder itself.
  const platform::fs::Fd folder(openInRoot(*path, O_PATH | O_DIRECTORY));
  return folder.isOpen() && ::faccessat(folder.get(), ".", X_OK, 0) == 0;
}

// ---- Commands without files ----

void FTPConnection::doUser(const FTPCommandLine& c) {
  // Any user name is taken and doPass replies 230 to any password; the name only appears in
  // replies.
  user_ = c.name;
  reply(strformat("331 Password required for %s", user_.c_str()));
}

void FTPConnection::doPass(const FTPCommandLine&) {
  reply(strformat("230 User %s logged in.", user_.c_str()));
}

void FTPConnection::doQuit(const FTPCommandLine&) {
  // A transfer whose data connection is there or coming is finished first; the goodbye follows
  // its reply.
  if (!transfers_.empty() &&
      (data_state_ == DataState::Pending || data_state_ == DataState::Connected)) {
    quit_pending_ = true;
    // Commands are no longer read, so a data connection that never comes must not hold the
    // session: past the transfer limit the transfer fails (425) and the goodbye follows.
    if (data_state_ == DataState::Pending) {
      // The timer acts only if this same data connection is still pending. dataFailed then replies
      // 425 and calls transferEnded, which runs doQuit again with the queue empty.
      transfer_idle_.start(transferIdleLimit(), [weak = weak_from_this(), generation = data_generation_] {
        auto self = weak.lock();
        if (!self || self->closed_ || self->data_generation_ != generation || self->data_state_ != DataState::Pending)
          return;
        self->dataFailed();
      });
    }
    return;
  }
  // Also reached from transferEnded when a deferred QUIT resumes.
  quit_pending_ = false;
  reply("221- Data traffic for this session was 0 bytes in 0 files");
  reply("221 Thank you for using the FTP service on localhost.");
  closeAfterReplies();
}

void FTPConnection::doSyst(const FTPCommandLine&) {
  reply("215 UNIX Type: L8 Version: VelkPlayer FTP 1.0");
}

void FTPConnection::doStat(const FTPCommandLine&) {
  reply("211-localhost FTP server status:");
  reply("211 End of Status");
}

void FTPConnection::doFeat(const FTPCommandLine&) {
  reply("211-Features supported");
  reply(" UTF8");
  reply("211 End");
}

void FTPConnection::doOpts(const FTPCommandLine& c) {
  // Every OPTS is answered 502, naming its first argument.
  reply(strformat("502 Unknown command '%s'", c.firstArgument().c_str()));
}

void FTPConnection::doType(const FTPCommandLine& c) {
  reply(strformat("200 Type set to  %s.", c.firstArgument().c_str()));
}

void FTPConnection::doNoop(const FTPCommandLine&) { reply("200 NOOP command successful."); }

void FTPConnection::doPwd(const FTPCommandLine&) {
  reply(strformat("257 \"%s\" is the current directory.", current_folder_.c_str()));
}

// ---- Folders ----

void FTPConnection::doCwd(const FTPCommandLine& c) {
  if (!needsName(c)) return;
  // Links are followed, and current_folder_ becomes the device path that resolve returns.
  auto path = pathFor(c.name, true);
  if (!isEnterableFolder(path)) {
    reply("550 CWD failed.");
    return;
  }
  current_folder_ = path->device;
  reply("250 CWD command successful.");
}

void FTPConnection::doCdup(const FTPCommandLine&) {
  auto path = pathFor("..", true);
  // pathFor fails for ".." at "/" because ftpDevicePath refuses to climb above it.
  if (!path) path = pathFor("/", true);  // the parent of "/" is "/"
  if (!isEnterableFolder(path)) {
    reply("550 CDUP command failed.");
    return;
  }
  current_folder_ = path->device;
  reply("250 CDUP command successful.");
}

void FTPConnection::doMkd(const FTPCommandLine& c) {
  // The name's characters are checked before any path work, so a bad name gets 553 whatever the
  // folder.
  if (refuseNewName(c)) return;
  auto path = namedPath(c);
  if (!path) return;
  // Missing folders on the way are made beneath the root, links never followed.
  auto entry = heldEntry(*path, true);
  struct stat st {};
  // errno is read right after heldEntry fails, before later calls can change it.
  int error = entry ? 0 : errno;
  // An entry of any type counts as existing, a link included, since links are not followed here.
  if (entry && ::fstatat(entry->folder.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
    error = EEXIST;
  else if (entry && ::mkdirat(entry->folder.get(), entry->name.c_str(), 0777) != 0)
    error = errno;
  if (error == EEXIST) {
    reply(strformat("550 Error %s exists", c.name.c_str()));
    return;
  }
  if (error != 0) {
    logf("MKD %s failed: %s", path->host.c_str(), std::strerror(error));
    reply("550 MKD command failed.");
    return;
  }
  reply("250 MKD command successful.");
}

// ---- Files ----

std::optional<platform::fs::host::HeldEntry> FTPConnection::removableEntry(const FTPCommandLine& c,
                                                                            struct stat& st) {
  // Shared by DELE and RMD. It refuses protected and missing paths and fills st with the entry's
  // own status, links not followed.
  if (!needsName(c)) return std::nullopt;
  bool too_long = false;
  auto path = pathFor(c.name, false, &too_long);
  if (!path || isProtected(*path)) {
    reply(refusalOf(c.name, too_long));
    return std::nullopt;
  }
  auto entry = heldEntry(*path);
  if (!entry || ::fstatat(entry->folder.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    reply(strformat("550 %s No such file or directory.", c.name.c_str()));
    return std::nullopt;
  }
  return entry;
}

void FTPConnection::doDele(const FTPCommandLine& c) {
  struct stat st {};
  auto entry = removableEntry(c, st);
  if (!entry) return;
  std::error_code ec;
  if (!platform::fs::host::removeItemAt(entry->folder.get(), entry->name, ec)) {
    logf("DELE %s failed: %s", entry->path.c_str(), ec.message().c_str());
    reply("550 DELE command unsuccessful.");
    return;
  }
  reply("250 DELE command successful.");
  // The server is told of a change only after a successful removal.
  if (server_) server_->fileListChanged();
}

void FTPConnection::doRmd(const FTPCommandLine& c) {
  struct stat st {};
  auto entry = removableEntry(c, st);
  if (!entry) return;
  if (!S_ISDIR(st.st_mode)) {
    reply(strformat("550 %s: Not a directory.", c.name.c_str()));
    return;
  }
  // Only an empty folder goes; DELE removes one with its contents.
  if (::unlinkat(entry->folder.get(), entry->name.c_str(), AT_REMOVEDIR) != 0) {
    // Linux reports a non-empty folder as ENOTEMPTY, and POSIX also allows EEXIST; both get the
    // same reply.
    if (errno == ENOTEMPTY || errno == EEXIST) {
      reply(strformat("550 %s: Directory not empty.", c.name.c_str()));
    } else {
      logf("RMD %s failed: %s", entry->path.c_str(), std::strerror(errno));
      reply("550 RMD command unsuccessful.");
    }
    return;
  }
  reply("250 RMD command successful.");
  if (server_) server_->fileListChanged();
}

void FTPConnection::doSize(const FTPCommandLine& c) {
  auto path = namedPath(c);
  if (!path) return;
  // O_PATH needs no read permission; fstat reports the size of whatever was opened.
  const platform::fs::Fd file(openInRoot(*path, O_PATH));
  struct stat st {};
  if (!file.isOpen() || ::fstat(file.get(), &st) != 0) {
    reply(strformat("550 %s No such file or directory.", c.name.c_str()));
  } else if (!S_ISREG(st.st_mode)) {
    reply(strformat("550 %s: Not a plain file.", c.name.c_str()));
  } else {
    reply(strformat("213 %llu", static_cast<unsigned long long>(st.st_size)));
  }
}

void FTPConnection::doRnfr(const FTPCommandLine& c) {
  if (!needsName(c)) return;
  // A failed RNFR leaves no earlier source behind for a following RNTO.
  rename_from_.reset();
  bool too_long = false;
  auto path = pathFor(c.name, false, &too_long);
  if (!path || isProtected(*path)) {
    reply(refusalOf(c.name, too_long));
    return;
  }
  // Remembered even when missing: the RNTO that follows then fails as a failed move.
  rename_from_ = path;
  auto entry = heldEntry(*path);
  struct stat st {};
  reply(entry && ::fstatat(entry->folder.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            ? "350 RNFR command successful."
            : "550 RNFR command failed.");
}

void FTPConnection::doRnto(const FTPCommandLine& c) {
  if (refuseNewName(c)) return;
  auto path = namedPath(c);
  if (!path) return;
  // RNFR's path is checked again: a folder on its way may have been swapped for a link since.
  std::optional<FTPPath> from;
  if (rename_from_ && server_) from = server_->root().resolve(rename_from_->device, false);
  // A missing or protected source leaves from_entry empty, and the target is then not held at all.
  auto from_entry = from && !isProtected(*from) ? heldEntry(*from) : std::nullopt;
  auto to_entry = from_entry ? heldEntry(*path) : std::nullopt;
  std::error_code ec;
  // Never replaces an existing entry.
  if (!to_entry ||
      !platform::fs::host::moveItemAt(from_entry->folder.get(), from_entry->name, to_entry->folder.get(),
                                      to_entry->name, ec)) {
    // Logged only when an RNFR came first; ec is empty when an entry could not be held.
    if (rename_from_)
      logf("RNTO %s -> %s failed: %s", rename_from_->host.c_str(), path->host.c_str(),
           ec ? ec.message().c_str() : "not inside the root");
    reply("550 RNTO command failed.");
    return;
  }
  reply("250 RNTO command successful.");
  if (server_) server_->fileListChanged();
}

void FTPConnection::doMlst(const FTPCommandLine& c) {
  // MLST only replies 150 and queues no transfer.
  reply(strformat("150 Opening BINARY mode data connection for '%s'.", c.name.c_str()));
}

void FTPConnection::doList(const FTPCommandLine& c) {
  // Without a name, LIST lists the current folder.
  auto path = pathFor(c.name.empty() ? "." : c.name, true);
  const std::string missing = strformat("550 %s No such file or directory.", c.name.c_str());
  // Listed through the folder opened beneath the root, never through its path again.
  const platform::fs::Fd folder(path ? openInRoot(*path, O_PATH | O_DIRECTORY) : -1);
  if (!folder.isOpen() || !server_) {
    reply(missing);
    return;
  }
  // After a failed data connection, LIST, RETR and STOR answer 425 until PASV, EPSV, PORT, EPRT or
  // LPRT resets data_state_.
  if (data_state_ == DataState::Failed) {
    reply(kCannotOpenData);
    return;
  }
  if (refuseWhileTransferWaits()) return;
  // The listing is built in full now, so the Bytes transfer later sends fixed text whenever the
  // data connection comes.
  std::optional<std::string> listing = ftpListing(folder.get(), path->host, server_->root().folder());
  if (!listing) {
    reply(missing);
    return;
  }
  reply("150 Opening ASCII mode data connection for '/bin/ls'.");
  Transfer transfer;
  transfer.kind = Transfer::Kind::Bytes;
  transfer.bytes = std::move(*listing);
  // queueTransfer starts the transfer at once if the data socket is connected; otherwise
  // dataConnected does.
  queueTransfer(std::move(transfer));
}

void FTPConnection::doRetr(const FTPCommandLine& c) {
  auto path = namedPath(c);
  if (!path) return;
  // The file is held from the check on, and what is sent is what was checked.
  const platform::fs::Fd held(openInRoot(*path, O_PATH));
  struct stat st {};
  if (!held.isOpen() || ::fstat(held.get(), &st) != 0) {
    reply(strformat("550 %s No such file or directory.", c.name.c_str()));
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    reply(strformat("550 %s: Not a plain file.", c.name.c_str()));
    return;
  }
  if (data_state_ == DataState::Failed) {
    reply(kCannotOpenData);
    return;
  }
  if (refuseWhileTransferWaits()) return;
  // O_NONBLOCK: a FIFO must never stall the loop.
  platform::fs::Fd file(platform::fs::host::reopenHeld(held.get(), O_RDONLY | O_NONBLOCK));
  // The second fstat checks that the reopened descriptor is still a regular file before 150 is
  // sent.
  if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    reply(strformat("550 %s: Permission denied.", c.name.c_str()));
    return;
  }
  reply(strformat("150 Opening BINARY mode data connection for '%s'.", c.name.c_str()));
  Transfer transfer;
  transfer.kind = Transfer::Kind::SendFile;
  transfer.file = std::move(file);
  // The size is fixed here. pumpSend sends exactly this many bytes, and a file that shrinks
  // meanwhile ends the transfer with 451.
  transfer.size = uint64_t(st.st_size);
  queueTransfer(std::move(transfer));
}

void FTPConnection::doStor(const FTPCommandLine& c) {
  if (!needsName(c) || refuseNewName(c)) return;
  auto path = pathFor(c.name, false);
  const std::string denied = strformat("553 %s: Permission denied.", c.name.c_str());
  // The folder the upload goes to is held from here on: the hidden file is made in it and
  // renamed within it, so a swap of its path meanwhile cannot send the upload elsewhere.
  auto entry = path && path->device != "/" ? heldEntry(*path) : std::nullopt;
  // A target that opens as a folder is refused, as is one whose parent cannot be held.
  if (!entry || platform::fs::Fd(openInRoot(*path, O_PATH | O_DIRECTORY)).isOpen()) {
    reply(denied);
    return;
  }
  if (data_state_ == DataState::Failed) {
    reply(kCannotOpenData);
    return;
  }
  if (refuseWhileTransferWaits()) return;
  // Received into a hidden file beside the target, which takes the target's name (replacing an
  // old file) only once the whole upload arrived.
  auto upload = std::make_unique<UploadFile>();
  // The hidden file is made through the held parent folder's descriptor, under the name
  // ftpUploadFileName returns.
  if (!upload->createIn(entry->folder.get(), deletingLastPathComponent(entry->path), ftpUploadFileName())) {
    reply(denied);
    return;
  }
  reply(strformat("150 Opening BINARY mode data connection for '%s'.", c.name.c_str()));
  Transfer transfer;
  transfer.kind = Transfer::Kind::Receive;
  transfer.target = entry->path;
  transfer.upload = std::move(upload);
  queueTransfer(std::move(transfer));
}

// ---- Data connection modes ----

void FTPConnection::resetDataConnection() {
  // Drops any passive listener or data socket. A running transfer is aborted with 426, while
  // transfers not yet started stay queued for the next data connection.
  ++data_generation_;
  boost::system::error_code ec;
  if (passive_) passive_->close(ec);
  if (data_) data_->close(ec);
  passive_.reset();
  data_.reset();
  settle_timer_.cancel();
  if (transfer_running_) {
    // The transfer in progress loses its connection.
    transfer_idle_.stop();
    transfer_running_ = false;
    upload_settling_ = false;
    // Only the running front transfer is removed; any waiting one stays.
    transfers_.pop_front();
    reply(kTransferAborted);
  }
  data_state_ = DataState::None;
}

bool FTPConnection::openPassive(bool extended) {
  resetDataConnection();
  boost::system::error_code ec;
  const tcp::endpoint local = control_.local_endpoint(ec);
  if (ec || !server_) return false;
  const asio::ip::address address = local.address();
  if (!extended && !unmappedAddress(address).is_v4()) return false;  // PASV can only name IPv4
  auto acceptor = std::make_unique<tcp::acceptor>(control_.get_executor());
  acceptor->open(local.protocol(), ec);
  if (ec) return false;
  bool bound = false;
  // Only address_in_use and access_denied lead to another port; any other bind error stops the
  // loop at once.
  for (int attempt = 0; attempt < kPassivePortTries && !bound; ++attempt) {
    // Binding to the control connection's local address lets the client reach the data port at the
    // address it already uses.
    acceptor->bind(tcp::endpoint(address, server_->drawPassivePort()), ec);
    if (!ec) {
      bound = true;
    } else if (ec != asio::error::address_in_use && ec != asio::error::access_denied) {
      break;
    }
  }
  if (!bound) {
    logf("No passive port could be bound: %s", ec.message().c_str());
    return false;
  }
  // A backlog of 1, since only one data connection is expected.
  acceptor->listen(1, ec);
  if (ec) return false;
  passive_ = std::move(acceptor);
  // Pending until the client connects; acceptPassive waits in the background.
  data_state_ = DataState::Pending;

  acceptPassive();
  return true;
}

void FTPConnection::acceptPassive() {
  if (!passive_) return;
  // The client's own connection only; anyone else is turned away.
  passive_->async_accept([weak = weak_from_this(), generation = data_generation_](
                             const boost::system::error_code& ec, tcp::socket socket) {
    auto self = weak.lock();
    if (!self || self->closed_ || self->data_generation_ != generation) return;
    if (ec) {
      self->dataFailed();
      return;
    }
    boost::system::error_code peer_ec, control_ec;
    const auto peer = socket.remote_endpoint(peer_ec).address();
    const auto client = self->control_.remote_endpoint(control_ec).address();
    if (peer_ec || control_ec) {
      // The connection was reset before it could be taken.
      self->dataFailed();
      return;
    }
    if (unmappedAddress(peer) != unmappedAddress(client)) {
      logf("Data connection from another address than the client's refused");
      socket.close(peer_ec);
      // The foreign connection is closed and the listener waits for the next one, keeping the data
      // state Pending.
      self->acceptPassive();
      return;
    }
    // The listener closes once the client's connection is taken, so no second connection can
    // arrive.
    self->passive_->close(peer_ec);
    self->passive_.reset();
    self->data_ = std::make_unique<tcp::socket>(std::move(socket));
    self->dataConnected();
  });
}

void FTPConnection::doPasv(const FTPCommandLine&) {
  if (!openPassive(false)) {
    reply("425 Can't open passive connection.");
    return;
  }
  boost::system::error_code ec;
  const auto bytes = unmappedAddress(passive_->local_endpoint(ec).address()).to_v4().to_bytes();
  const uint16_t port = passive_->local_endpoint(ec).port();
  // The port is split into high and low bytes: 50000 gives 195,80, since 195*256+80 = 50000.
  reply(strformat("227 Entering Passive Mode (%u,%u,%u,%u,%d,%d)", bytes[0], bytes[1], bytes[2],
                  bytes[3], port >> 8, port & 0xff));
}

void FTPConnection::doEpsv(const FTPCommandLine&) {
  if (!openPassive(true)) {
    reply("425 Can't open passive connection.");
    return;
  }
  boost::system::error_code ec;
  reply(strformat("229 Entering Extended Passive Mode (|||%d|)",
                  int(passive_->local_endpoint(ec).port())));
}

std::optional<asio::ip::address> FTPConnection::activeAddressFor(const FTPHostPort& target) const {
  boost::system::error_code ec;
  const asio::ip::address client = unmappedAddress(control_.remote_endpoint(ec).address());
  if (ec) return std::nullopt;
  asio::ip::address named;
  if (target.ipv6) {
    asio::ip::address_v6::bytes_type bytes;
    std::copy(target.address.begin(), target.address.end(), bytes.begin());
    named = unmappedAddress(asio::ip::address_v6(bytes));
  } else {
    named = asio::ip::address_v4(
        asio::ip::address_v4::bytes_type{target.address[0], target.address[1], target.address[2],
                                         target.address[3]});
  }
  // Data goes only to the client itself, never to a third host.
  if (named != client) return std::nullopt;
  return client;
}

void FTPConnection::connectActive(const std::optional<FTPHostPort>& target,
                                  const char* success_reply) {
  if (!target) {
    reply(kSyntaxError);
    return;
  }
  auto address = activeAddressFor(*target);
  if (!address) {
    reply("501 Data connections go to the client's own address only.");
    return;
  }
  // The old data connection goes before the new socket is made, so its callbacks see the raised
  // generation.
  resetDataConnection();
  data_ = std::make_unique<tcp::socket>(control_.get_executor());
  data_state_ = DataState::Pending;
  // The reply comes before the connect. A failed connect later goes through dataFailed, which
  // replies 425 only if a transfer is queued.
  reply(success_reply);
  data_->async_connect(tcp::endpoint(*address, target->port),
                       [weak = weak_from_this(), generation = data_generation_](
                           const boost::system::error_code& ec) {
                         auto self = weak.lock();
                         if (!self || self->closed_ || self->data_generation_ != generation) return;
                         if (ec) {
                           logf("Active data connection failed: %s", ec.message().c_str());
                           self->dataFailed();
                           return;
                         }
                         self->dataConnected();
                       });
}

void FTPConnection::doPort(const FTPCommandLine& c) {
  connectActive(parsePORTArgument(c.name), "200 PORT command successful.");
}

void FTPConnection::doEprt(const FTPCommandLine& c) {
  connectActive(parseEPRTArgument(c.name), "200 EPRT command successful.");
}

void FTPConnection::doLprt(const FTPCommandLine& c) {
  connectActive(parseLPRTArgument(c.name),
                "228 Entering Long Passive Mode \t(af, hal, h1, h2, h3,..., pal, p1, p2...)");
}

// ---- Transfers ----

void FTPConnection::dataConnected() {
  // Both a passive accept and an active connect end here. A transfer queued before the connection
  // came starts now.
  data_state_ = DataState::Connected;
  runTransfer();
}

std::chrono::milliseconds FTPConnection::transferIdleLimit() const {
  return server_ ? server_->transferIdleLimit() : FTPServer::kDefaultTransferIdleLimit;
}

void FTPConnection::dataFailed() {
  // Marks the data side failed, so later LIST, RETR and STOR answer 425 at once. Every queued
  // transfer is dropped with a single 425; with none queued the failure is silent until the next
  // transfer command.
  boost::system::error_code ec;
  if (data_) data_->close(ec);
  if (passive_) passive_->close(ec);
  data_.reset();
  passive_.reset();
  data_state_ = DataState::Failed;
  if (!transfers_.empty()) {
    transfers_.clear();
    transfer_running_ = false;
    upload_settling_ = false;
    reply(kCannotOpenData);
    transferEnded();
  }
}

bool FTPConnection::refuseWhileTransferWaits() {
  // A new transfer is taken only while none waits unstarted: with one running and none waiting, it
  // queues behind the running one.
  const size_t waiting = transfers_.size() - (transfer_running_ ? 1 : 0);
  if (waiting == 0) return false;
  reply(kTransferWaits);
  return true;
}

void FTPConnection::queueTransfer(Transfer transfer) {
  transfers_.push_back(std::move(transfer));
  runTransfer();
}

void FTPConnection::runTransfer() {
  // Only the front transfer runs, and only once the data socket is connected.
  if (transfer_running_ || transfers_.empty() || data_state_ != DataState::Connected || closed_)
    return;
  transfer_running_ = true;
  const auto limit = transferIdleLimit();
  // noteDataProgress stamps this timer on each piece moved. If it fires with the same generation
  // while the transfer runs, the transfer ends with 426.
  transfer_idle_.start(limit, [weak = weak_from_this(), generation = data_generation_, limit] {
    auto self = weak.lock();
    if (!self || self->closed_ || self->data_generation_ != generation || !self->transfer_running_)
      return;
    logf("Nothing of a transfer moved for %lld ms; transfer aborted",
         static_cast<long long>(limit.count()));
    self->finishTransfer(kTransferAborted);
  });
  Transfer& transfer = transfers_.front();
  switch (transfer.kind) {
    case Transfer::Kind::Bytes:
      asio::async_write(*data_, asio::buffer(transfer.bytes),
                        [self = shared_from_this(), generation = data_generation_](
                            const boost::system::error_code& ec, size_t) {
                          if (self->closed_ || self->data_generation_ != generation) return;
                          // The listing is written in one async_write, and any error ends it with
                          // 426.
                          self->finishTransfer(ec ? kTransferAborted : kTransferComplete);
                        });
      break;
    case Transfer::Kind::SendFile: {
      boost::system::error_code ec;
      // Non-blocking, so sendfile returns EAGAIN instead of stalling the loop when the socket
      // buffer is full.
      data_->native_non_blocking(true, ec);
      pumpSend();
      break;
    }
    case Transfer::Kind::Receive:
      if (!buffer_) buffer_ = std::make_unique<char[]>(kDataBufferBytes);
      readUpload();
      break;
  }
}

void FTPConnection::pumpSend() {
  if (closed_ || !transfer_running_ || !data_) return;
  Transfer& transfer = transfers_.front();
  // Held around the sendfile calls and released before finishTransfer or the fallback runs.
  std::optional<ScopedSigpipeBlock> no_sigpipe(std::in_place);
  for (int piece = 0; piece < kPiecesPerTurn; ++piece) {
    if (transfer.done == transfer.size) {
      no_sigpipe.reset();
      finishTransfer(kTransferComplete);
      return;
    }
    off_t offset = off_t(transfer.done);
    // Pieces are at most 4 MiB: a 5 MiB file goes as 4 MiB, then 1 MiB.
    const size_t want = size_t(std::min<uint64_t>(kSendPieceBytes, transfer.size - transfer.done));
    // sendfile advances only the local offset copy; transfer.done stays the real position.
    const ssize_t n = ::sendfile(data_->native_handle(), transfer.file.get(), &offset, want);
    if (n > 0) {
      transfer.done += uint64_t(n);
      noteDataProgress();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // With the socket full, sending resumes in pumpSend once it becomes writable.
      data_->async_wait(tcp::socket::wait_write,
                        [self = shared_from_this(), generation = data_generation_](
                            const boost::system::error_code& ec) {
                          if (self->closed_ || self->data_generation_ != generation) return;
                          if (ec) {
                            self->finishTransfer(kTransferAborted);
                            return;
                          }
                          self->pumpSend();
                        });
      return;
    }
    // When sendfile cannot handle this file or socket, pread and async_write continue from the
    // same done offset.
    if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
      no_sigpipe.reset();
      copySendThroughBuffer();
      return;
    }
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
      no_sigpipe.reset();
      finishTransfer(kTransferAborted);
      return;
    }
    // The file ended early or could not be read.
    logf("Sending a file failed: %s", n < 0 ? std::strerror(errno) : "file shorter than it was");
    no_sigpipe.reset();
    finishTransfer(kLocalError);
    return;
  }
  // Let the loop serve others before the next pieces.
  asio::post(control_.get_executor(),
             [self = shared_from_this(), generation = data_generation_] {
               if (self->closed_ || self->data_generation_ != generation) return;
               self->pumpSend();
             });
}

void FTPConnection::copySendThroughBuffer() {
  if (closed_ || !transfer_running_ || !data_) return;
  Transfer& transfer = transfers_.front();
  if (transfer.done == transfer.size) {
    finishTransfer(kTransferComplete);
    return;
  }
  if (!buffer_) buffer_ = std::make_unique<char[]>(kDataBufferBytes);
  // Up to 1 MiB per round, read at the done offset.
  const size_t want = size_t(std::min<uint64_t>(kDataBufferBytes, transfer.size - transfer.done));
  ssize_t n;
  do {
    // pread takes an explicit offset and leaves the file position alone.
    n = ::pread(transfer.file.get(), buffer_.get(), want, off_t(transfer.done));
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    logf("Reading a file failed: %s", n < 0 ? std::strerror(errno) : "file shorter than it was");
    finishTransfer(kLocalError);
    return;
  }
  asio::async_write(*data_, asio::buffer(buffer_.get(), size_t(n)),
                    [self = shared_from_this(), generation = data_generation_](
                        const boost::system::error_code& ec, size_t written) {
                      if (self->closed_ || self->data_generation_ != generation) return;
                      if (ec) {
                        self->finishTransfer(kTransferAborted);
                        return;
                      }
                      // async_write completes only after all n bytes are written or an error
                      // occurs.
                      self->transfers_.front().done += written;
                      self->noteDataProgress();
                      self->copySendThroughBuffer();
                    });
}

void FTPConnection::readUpload() {
  if (closed_ || !transfer_running_ || !data_) return;
  // Each read of up to 1 MiB goes straight into the hidden upload file.
  data_->async_read_some(
      asio::buffer(buffer_.get(), kDataBufferBytes),
      [self = shared_from_this(), generation = data_generation_](const boost::system::error_code& ec,
                                                                 size_t n) {
        if (self->closed_ || self->data_generation_ != generation) return;
        Transfer& transfer = self->transfers_.front();
        // Bytes delivered together with eof or an error are written before that end is handled.
        if (n > 0) {
          if (!transfer.upload->write(self->buffer_.get(), n)) {
            self->finishTransfer(kLocalError);
            return;
          }
          transfer.done += n;
          self->noteDataProgress();
        }
        // eof means the client closed the data connection, which is how a STOR ends.
        if (ec == asio::error::eof) {
          self->uploadEnded();
        } else if (ec) {
          self->finishTransfer(kTransferAborted);
        } else {
          self->readUpload();
        }
      });
}

void FTPConnection::uploadEnded() {
  // The idle timer is stopped, and from here the settle timer or a command line decides.
  transfer_idle_.stop();
  upload_settling_ = true;
  // A line the client sent meanwhile shows it is still there.
  if (in_.find('\n') != std::string::npos) {
    commitUpload(true);
    return;
  }
  // A client that was killed closes its data connection as if the upload were complete; its
  // control connection goes at the same moment. Give that close a moment to show; a command
  // line arriving meanwhile ends the wait (processLines).
  settle_timer_.expires_after(kUploadSettleTime);
  // The generation check makes the wait end silently if the transfer was finished or reset in the
  // meantime.
  settle_timer_.async_wait([weak = weak_from_this(), generation = data_generation_](
                               const boost::system::error_code& ec) {
    auto self = weak.lock();
    if (ec || !self || self->closed_ || self->data_generation_ != generation) return;
    self->commitUpload(false);
  });
}

bool FTPConnection::controlPeerGone() {
  if (closed_) return true;
  char byte;
  // MSG_PEEK with MSG_DONTWAIT looks without consuming or blocking. 0 means an orderly close and
  // an error other than would-block or EINTR means a reset; anything else means the client is
  // still there.
  const ssize_t n = ::recv(control_.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void FTPConnection::commitUpload(bool client_seen) {
  upload_settling_ = false;
  settle_timer_.cancel();
  Transfer& transfer = transfers_.front();
  // When a command line has been seen, the client is known to be present and the check is skipped.
  if (!client_seen && controlPeerGone()) {
    logf("FTP client left during the upload to %s; upload dropped", transfer.target.c_str());
    // die clears transfers_, and with it the unfinished upload's hidden file.
    die();
    return;
  }
  // Renamed while its lock is held, so a sweep of another process never takes it meanwhile.
  if (!transfer.upload->finishAs(lastPathComponent(transfer.target))) {
    finishTransfer(kLocalError);
    return;
  }
  finishTransfer(kTransferComplete);
  if (server_) server_->fileListChanged();
}

void FTPConnection::finishTransfer(const char* reply_line) {
  // The ending transfer is always the front one, since runTransfer only starts the front.
  transfers_.pop_front();
  transfer_running_ = false;
  upload_settling_ = false;
  settle_timer_.cancel();
  transfer_idle_.stop();
  noteActivity();
  // The generation is raised so that callbacks of this data socket return without acting.
  ++data_generation_;
  boost::system::error_code ec;
  if (data_) {
    // shutdown_send before close gives the client an orderly end of data.
    data_->shutdown(tcp::socket::shutdown_send, ec);
    data_->close(ec);
  }
  data_.reset();
  // Each transfer needs a new PASV, EPSV, PORT, EPRT or LPRT; a queued transfer waits for that.
  data_state_ = DataState::None;
  reply(reply_line);
  transferEnded();
}

void FTPConnection::transferEnded() {
  if (closed_) return;
  if (quit_pending_) {
    // Re-enters doQuit, which either waits again or sends the goodbye.
    doQuit(FTPCommandLine{});  // waits again for a transfer whose data connection is coming
    return;
  }
  if (lines_held_) {
    lines_held_ = false;
    // Held lines resume on a later turn rather than inside this call chain.
    processLinesLater();
  }
}

}  // namespace velk
