/*
 * Stores the current now-playing dictionary and a log of every one set, both behind one mutex;
 * readers get copies.
 */
#include "platform/av/now_playing.h"

namespace velk::platform::av {

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter() {
  static NowPlayingInfoCenter center;
  return center;
}

void NowPlayingInfoCenter::setNowPlayingInfo(NowPlayingInfo info) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Copied into the history before info is moved into current_, so both keep the whole dictionary.
  history_.push_back(info);
  current_ = std::move(info);
}

NowPlayingInfo NowPlayingInfoCenter::nowPlayingInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

std::vector<NowPlayingInfo> NowPlayingInfoCenter::history() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_;
}

void NowPlayingInfoCenter::clearHistory() {
  std::lock_guard<std::mutex> lock(mutex_);
  history_.clear();
}

}  // namespace velk::platform::av
