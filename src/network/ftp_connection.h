// One FTP client connection: reads command lines, answers them, and runs the data connection
// (passive: PASV, EPSV; active: PORT, EPRT, LPRT) for listings, downloads and uploads.
//
// A transfer that a command starts before any data connection exists waits and runs as soon as one
// connects (so LIST before PASV still delivers). One transfer waits at a time: a later LIST, RETR
// or STOR is refused (450) until it ran, so a client holds at most two files or listings. Each
// transfer uses one data connection, which is closed after it ("226 Transfer complete.").
// Downloads are streamed from the file in pieces; uploads go to a hidden file beside the target,
// which takes the target's name once the client closed the data connection and is still there:
// it sends a command line, or its control connection stays open a moment (a killed client's
// goes with its data connection). Command lines that arrive during a transfer wait for its end,
// so replies keep the order of the commands; QUIT waits for a transfer under way and answers
// after its reply.
//
// A transfer that moves no byte for the server's transfer idle limit is aborted (426); one that
// keeps moving, however slowly, is not timed.
//
// Command lines are handled a few at a time per turn of the loop, and none while the replies not
// yet taken by the client exceed a small backlog: a client that sends without reading stops being
// read, so its session's memory stays bounded.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "network/ftp_command_line.h"
#include "network/ftp_root.h"
#include "network/idle_deadline.h"
#include "network/upload_file.h"
#include "platform/fs/fd.h"

namespace velk {

class FTPServer;

class FTPConnection : public std::enable_shared_from_this<FTPConnection> {
 public:
  FTPConnection(boost::asio::ip::tcp::socket socket, FTPServer* server);
  ~FTPConnection();
  FTPConnection(const FTPConnection&) = delete;
  FTPConnection& operator=(const FTPConnection&) = delete;

  // Sends the greeting and starts reading commands.
  void start();
  // Closes everything without telling the server.
  void abort();
  // Ends the session for being idle, without telling the server: "421 Timeout." goes to the
  // client (unless a reply is half written) through dismiss, which then closes the socket.
  void timeOut(const std::function<void(boost::asio::ip::tcp::socket, const std::string&)>& dismiss);

  const std::string& currentFolder() const { return current_folder_; }
  // Loop time (ms) of the last control bytes received or data bytes moved.
  int64_t lastActivity_ms() const { return last_activity_ms_; }

 private:
  enum class DataState { None, Pending, Connected, Failed };
  struct Transfer {
    enum class Kind { Bytes, SendFile, Receive };
    Kind kind = Kind::Bytes;
    std::string bytes;       // Bytes
    platform::fs::Fd file;   // SendFile
    uint64_t size = 0;       // SendFile
    uint64_t done = 0;       // bytes sent or received
    std::string target;      // Receive: the host path the upload takes when complete (its last
                             // component is the name it takes in the upload's folder)
    std::unique_ptr<UploadFile> upload;  // Receive
  };

  // Control connection.
  void readMore();
  void processLines();
  void processLinesLater();
  void handleLine(std::string_view line);
  void reply(const std::string& line);
  void writeReplies();
  void closeAfterReplies();
  void die();
  void noteActivity();
  // Data bytes moved: the session and its transfer are not idle.
  void noteDataProgress();

  // Commands.
  using Handler = void (FTPConnection::*)(const FTPCommandLine&);
  static Handler handlerNamed(const std::string& name);
  void doUser(const FTPCommandLine& c);
  void doPass(const FTPCommandLine& c);
  void doQuit(const FTPCommandLine& c);
  void doSyst(const FTPCommandLine& c);
  void doStat(const FTPCommandLine& c);
  void doFeat(const FTPCommandLine& c);
  void doOpts(const FTPCommandLine& c);
  void doType(const FTPCommandLine& c);
  void doNoop(const FTPCommandLine& c);
  void doPwd(const FTPCommandLine& c);
  void doCwd(const FTPCommandLine& c);
  void doCdup(const FTPCommandLine& c);
  void doMkd(const FTPCommandLine& c);
  void doDele(const FTPCommandLine& c);
  void doRmd(const FTPCommandLine& c);
  void doSize(const FTPCommandLine& c);
  void doRnfr(const FTPCommandLine& c);
  void doRnto(const FTPCommandLine& c);
  void doPasv(const FTPCommandLine& c);
  void doEpsv(const FTPCommandLine& c);
  void doPort(const FTPCommandLine& c);
  void doEprt(const FTPCommandLine& c);
  void doLprt(const FTPCommandLine& c);
  void doList(const FTPCommandLine& c);
  void doRetr(const FTPCommandLine& c);
  void doStor(const FTPCommandLine& c);
  void doMlst(const FTPCommandLine& c);

  // Paths: the named path inside the root, or nothing. too_long, when given, tells whether it was
  // refused because the file system could never hold it.
  std::optional<FTPPath> pathFor(const std::string& name, bool resolve_links, bool* too_long = nullptr);
  // Refuses (553) a name for a new entry that holds control characters or is not UTF-8: true when
  // refused.
  bool refuseNewName(const FTPCommandLine& c);
  // The 550 refusal of a name pathFor refused.
  static std::string refusalOf(const std::string& name, bool too_long);
  bool needsName(const FTPCommandLine& c);
  // The named entry for DELE and RMD, not following a final link (its facts in st); null after
  // replying when the name is missing, protected or absent.
  std::optional<platform::fs::host::HeldEntry> removableEntry(const FTPCommandLine& c, struct stat& st);
  // Acts go through these, never through path text: the entry a checked path names, held through
  // the folder opened beneath the root (see ConfinedFolder), and what it names opened beneath the
  // root (-1 with errno set).
  std::optional<platform::fs::host::HeldEntry> heldEntry(const FTPPath& path, bool make_folders = false) const;
  int openInRoot(const FTPPath& path, int flags) const;
  // Whether the path names a folder that can be entered (CWD, CDUP).
  bool isEnterableFolder(const std::optional<FTPPath>& path) const;
  // The path a command names, not following a final link; nothing, with the refusal replied,
  // when the name is missing or leaves the device root.
  std::optional<FTPPath> namedPath(const FTPCommandLine& c);
  // Whether the path is "/" or the service's root folder, which are never removed or renamed.
  bool isProtected(const FTPPath& path) const;

  // Data connection.
  void resetDataConnection();
  bool openPassive(bool extended);
  void acceptPassive();
  // Connects to the client at the port named (a syntax error when nothing is named).
  void connectActive(const std::optional<FTPHostPort>& target, const char* success_reply);
  std::optional<boost::asio::ip::address> activeAddressFor(const FTPHostPort& target) const;
  void dataConnected();
  void dataFailed();
  // The server's limit on a transfer that moves nothing (and on a QUIT's wait for a data
  // connection that does not come).
  std::chrono::milliseconds transferIdleLimit() const;
  // Refuses the command (450) when a transfer already waits for its data connection.
  bool refuseWhileTransferWaits();
  void queueTransfer(Transfer transfer);
  void runTransfer();
  void pumpSend();
  void copySendThroughBuffer();
  void readUpload();
  void uploadEnded();
  // Keeps the upload whose data ended, unless the client left meanwhile; client_seen: a command
  // line came after the data's end, so it is there whatever its control connection shows now.
  void commitUpload(bool client_seen);
  void finishTransfer(const char* reply_line);
  // After a transfer's reply: the goodbye of a QUIT that waited, else the lines held meanwhile.
  void transferEnded();
  bool controlPeerGone();

  boost::asio::ip::tcp::socket control_;
  FTPServer* server_;  // cleared when the server drops this connection
  bool closed_ = false;

  std::string in_;  // received control bytes not yet handled; read only when it holds no whole line
  bool reading_ = false;
  bool lines_posted_ = false;         // a later turn of the loop handles the next lines
  bool paused_for_replies_ = false;   // lines wait until the reply backlog drains
  // The control read's buffer: one read at a time (reading_), kept by the connection.
  std::array<char, 16 * 1024> read_buffer_;
  bool discarding_line_ = false;  // skipping the rest of an over-long line
  std::string replies_;            // reply text not yet handed to a write
  size_t replies_writing_bytes_ = 0;  // reply text the write in progress holds
  bool writing_ = false;
  bool close_after_replies_ = false;
  bool lines_held_ = false;     // whole lines wait for the running transfer's end
  bool quit_pending_ = false;   // QUIT waits for the transfer under way
  int64_t last_activity_ms_ = 0;

  std::string current_folder_;
  std::string user_;
  std::optional<FTPPath> rename_from_;

  DataState data_state_ = DataState::None;
  uint64_t data_generation_ = 0;  // handlers of an older data connection do nothing
  std::unique_ptr<boost::asio::ip::tcp::acceptor> passive_;
  std::unique_ptr<boost::asio::ip::tcp::socket> data_;
  std::deque<Transfer> transfers_;
  bool transfer_running_ = false;
  bool upload_settling_ = false;  // the running upload's data ended; kept unless the client left
  std::unique_ptr<char[]> buffer_;
  boost::asio::steady_timer settle_timer_;
  IdleDeadline transfer_idle_;  // stamped by the running transfer's bytes
};

}  // namespace velk
