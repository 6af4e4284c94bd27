/*
 * Implements the reorder buffer's locked operations. Each change to frames_ happens under mutex_
 * and ends with publish, so count() and earliestPts() can be read without locking.
 */
#include "alllib/vt_frame_list.h"

#include <algorithm>

namespace velk {

void VtFrameList::reset(int depth) {
  clear();
  depth_.store(depth, std::memory_order_release);
}

void VtFrameList::clear() {
  // Pictures are moved out under the lock and released after it, so CVBufferRelease never runs
  // while mutex_ is held.
  std::deque<VtDecodedFrame> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(frames_);
    publish();
    draining_.store(false, std::memory_order_release);
  }
  for (VtDecodedFrame& f : dropped) platform::vt::CVBufferRelease(f.picture);
}

void VtFrameList::insert(VtDecodedFrame frame) {
  std::lock_guard lock(mutex_);
  auto at = std::upper_bound(frames_.begin(), frames_.end(), frame.sort_key,
                             [](double key, const VtDecodedFrame& f) { return key < f.sort_key; });
  frames_.insert(at, std::move(frame));
  publish();
}

void VtFrameList::publish() {
  earliest_pts_ms_.store(frames_.empty() ? -1.0 : frames_.front().pts_ms,
                         std::memory_order_release);
  count_.store(static_cast<int>(frames_.size()), std::memory_order_release);
}

}  // namespace velk
