/*
 * Counts log lines per peer in fixed windows under one mutex, and writes the held-back summary
 * only after the lock is released.
 */
#include "platform/net/peer_log_limiter.h"

#include "platform/core/log.h"

namespace velk::platform::net {

namespace {
constexpr const char* kSharedKey = "other peers";
}

PeerLogLimiter::PeerLogLimiter(int64_t window_ms, int lines_per_window, size_t max_peers)
    : window_ms_(window_ms), lines_per_window_(lines_per_window), max_peers_(max_peers) {}

bool PeerLogLimiter::allow(const std::string& peer, int64_t now_ms) {
  int64_t held_back = 0;
  std::string key = peer;
  bool allowed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A new peer when the table is full: peers quiet for a window with nothing held back are
    // dropped first, and only if none are does the line count against the shared key.
    if (!windows_.count(key) && windows_.size() >= max_peers_) {
      // Forget the peers that have been quiet for a whole window and reported all they held.
      std::erase_if(windows_, [&](const auto& w) {
        return now_ms - w.second.start_ms >= window_ms_ && w.second.held_back == 0;
      });
      if (windows_.size() >= max_peers_) key = kSharedKey;
    }
    Window& w = windows_[key];
    // Example with 5 lines per window: 7 refusals in one window allow 5 and hold 2; the first call
    // after the window ends reports the 2 and starts anew.
    if (w.lines == 0 || now_ms - w.start_ms >= window_ms_) {
      held_back = w.held_back;
      w = Window{now_ms, 0, 0};
    }
    if (w.lines < lines_per_window_) {
      ++w.lines;
      allowed = true;
    } else {
      ++w.held_back;
    }
  }
  if (held_back > 0) logf("upnp: %lld similar lines about %s were not logged", static_cast<long long>(held_back), key.c_str());
  return allowed;
}

}  // namespace velk::platform::net
