// A rate limit on the log lines peers can provoke (refused datagrams, events, descriptions): each
// peer gets a few lines per window; the rest are counted and reported in one line when its next
// window opens. Peers beyond the tracked number share one key, so spoofed senders stay bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace velk::platform::net {

class PeerLogLimiter {
 public:
  explicit PeerLogLimiter(int64_t window_ms = 10000, int lines_per_window = 5, size_t max_peers = 256);

  // Whether a line about peer may be written at now_ms. When the peer's earlier window held lines
  // back, their count is logged first.
  bool allow(const std::string& peer, int64_t now_ms);

 private:
  struct Window {
    int64_t start_ms = 0;
    int lines = 0;
    int64_t held_back = 0;
  };

  const int64_t window_ms_;
  const int lines_per_window_;
  const size_t max_peers_;
  std::mutex mutex_;  // guards windows_
  std::map<std::string, Window> windows_;
};

}  // namespace velk::platform::net
