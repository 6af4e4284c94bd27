// An HTTP file server on 127.0.0.1 that delivers a body as real links do: in pieces, each followed
// by the pause that holds a byte rate (bursts when the pieces are large), with Range requests
// honoured (or as a live source without a length), and optionally going silent after a number of bytes (the connection kept open) or
// never answering at all. One body for every path, or several bodies by path (a playlist and its
// segments), each with a delivery shape of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_servers.h"

namespace velk::test {

struct PacedShape {
  size_t bytes_per_s = 0;  // 0: as fast as the connection takes them
  size_t piece_bytes = 16 * 1024;
  // A connection that reaches this body offset sends nothing more and stays open, and from then
  // on every request for a range before it is taken and never answered (a server that stopped
  // part-way). Requests from this offset on, such as an index at the end of a file, are served.
  size_t stop_after_bytes = std::numeric_limits<size_t>::max();
  bool answers = true;  // false: connections are taken and never answered
  // true: at stop_after_bytes the connection is closed instead (a server gone part-way), and
  // later requests for a range before it are closed unanswered.
  bool closes_at_stop = false;
  // false: a live source (no length, ranges ignored), so that a client cannot seek in it
  bool seekable = true;
};

// A body served at a path, and how.
struct PacedFile {
  std::string body;
  PacedShape shape;
};

class PacedHttpServer {
 public:
  // Serves body at every path.
  PacedHttpServer(std::string body, PacedShape shape);
  // Serves each file at "/" + its name; other paths get a 404.
  explicit PacedHttpServer(const std::map<std::string, PacedFile>& files);
  ~PacedHttpServer();
  PacedHttpServer(const PacedHttpServer&) = delete;
  PacedHttpServer& operator=(const PacedHttpServer&) = delete;

  std::string url(const std::string& name) const { return listener_.url(name); }
  size_t bytesSent() const { return sent_.load(); }
  // Requests that asked for a range starting past 0.
  int rangeRequests() const { return ranges_.load(); }
  // A connection has reached stop_after_bytes (of any file).
  bool silent() const;
  // Requests taken.
  int requests() const { return requests_.load(); }

 private:
  void serve();
  // Serves one connection (on a thread of its own) until the body is sent, the client goes or
  // the server goes silent (the connection then stays open until the end).
  void serveConnection(int fd);
  struct Served {
    PacedFile file;
    std::atomic<bool> silent{false};
  };
  // The file a request's path names, or null.
  Served* servedAt(const std::string& path);
  void waitForTheEnd() const;
  // Waits up to wait_ms for a new connection; its descriptor, or -1.
  int acceptWithin(int wait_ms);

  LoopbackListener listener_;
  // Set before the serving thread starts, read-only after (the silent flags aside); the key ""
  // serves every path.
  std::map<std::string, std::unique_ptr<Served>> served_;
  std::atomic<bool> quit_{false};
  std::atomic<size_t> sent_{0};
  std::atomic<int> ranges_{0};
  std::atomic<int> requests_{0};
  std::vector<int> clients_;               // the serving thread's; closed at the end
  std::vector<std::thread> connections_;   // the serving thread's; joined by it
  std::thread thread_;
};

}  // namespace velk::test
