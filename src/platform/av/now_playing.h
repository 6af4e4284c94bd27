// The now-playing information: what the lock screen would show about the current playback. An
// in-process store of one dictionary (title, duration, elapsed time, rate, artwork) that keeps
// every dictionary it was given, in order, so tests can read what was published and when.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/av/frame_sink.h"

namespace velk::platform::av {

// The keys of the dictionary.
inline constexpr const char* kMPMediaItemPropertyTitle = "MPMediaItemPropertyTitle";
inline constexpr const char* kMPMediaItemPropertyPlaybackDuration = "MPMediaItemPropertyPlaybackDuration";
inline constexpr const char* kMPMediaItemPropertyArtwork = "MPMediaItemPropertyArtwork";
inline constexpr const char* kMPNowPlayingInfoPropertyElapsedPlaybackTime =
    "MPNowPlayingInfoPropertyElapsedPlaybackTime";
inline constexpr const char* kMPNowPlayingInfoPropertyPlaybackRate = "MPNowPlayingInfoPropertyPlaybackRate";

// A value: an integer number, a float number, a text or an artwork (a still picture).
using NowPlayingValue = std::variant<int64_t, double, std::string, std::shared_ptr<const StillImage>>;
using NowPlayingInfo = std::map<std::string, NowPlayingValue>;

class NowPlayingInfoCenter {
 public:
  // The process-wide centre.
  static NowPlayingInfoCenter& defaultCenter();

  NowPlayingInfoCenter() = default;
  NowPlayingInfoCenter(const NowPlayingInfoCenter&) = delete;
  NowPlayingInfoCenter& operator=(const NowPlayingInfoCenter&) = delete;

  // Replaces the current information (an empty dictionary clears it).
  void setNowPlayingInfo(NowPlayingInfo info);
  NowPlayingInfo nowPlayingInfo() const;

  // Every dictionary set so far, oldest first; clearHistory empties the list (not the current one).
  std::vector<NowPlayingInfo> history() const;
  void clearHistory();

 private:
  mutable std::mutex mutex_;  // guards current_ and history_
  NowPlayingInfo current_;
  std::vector<NowPlayingInfo> history_;
};

}  // namespace velk::platform::av
