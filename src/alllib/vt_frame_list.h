// The hardware decoder's reorder buffer: decoded pictures kept sorted by their sort key
// (earliest first), with a depth at which the list counts as full. At the end of the input the
// list drains: its pictures are handed out although it is no longer full.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/vt/vt.h"

namespace velk {

struct VtDecodedFrame {
  double dts_ms = -1.0;
  double pts_ms = -1.0;
  double time_ms = -1.0;  // the frame-info record's display time field
  int width = 0;
  int height = 0;
  double sort_key = 0;
  platform::vt::OSType pixel_format = 0;
  platform::vt::CVPixelBufferRef picture;  // retained while the frame is in the list
};

class VtFrameList {
 public:
  static constexpr int kDepth = 4;
  static constexpr int kDeepDepth = 5;  // streams with more than 5 reference frames

  // Empties the list (releasing every picture) and sets its depth.
  void reset(int depth);
  // Empties the list and ends a drain.
  void clear();
  // End of input: until the next clear, a picture may be taken whenever the list holds one.
  void startDrain() { draining_.store(true, std::memory_order_release); }
  bool draining() const { return draining_.load(std::memory_order_acquire); }
  // Inserts before the first frame whose key is greater (after frames with an equal key).
  void insert(VtDecodedFrame frame);
  // Under the list mutex: hands the earliest frame to `use`, then removes it and releases its
  // picture. False when the list is empty.
  template <typename Use>
  bool takeEarliest(Use&& use) {
    VtDecodedFrame frame;
    {
      std::lock_guard lock(mutex_);
      if (frames_.empty()) return false;
      use(static_cast<const VtDecodedFrame&>(frames_.front()));
      frame = std::move(frames_.front());
      frames_.pop_front();
      publish();
    }
    platform::vt::CVBufferRelease(frame.picture);
    return true;
  }

  // Read without the mutex (a value one insertion old is accepted).
  int count() const { return count_.load(std::memory_order_acquire); }
  int depth() const { return depth_.load(std::memory_order_acquire); }
  bool full() const { return count() >= depth(); }
  // A picture may be taken: the list is full, or it drains and is not empty.
  bool ready() const {
    const int n = count();
    return n > 0 && (n >= depth() || draining());
  }
  double earliestPts() const { return earliest_pts_ms_.load(std::memory_order_acquire); }

 private:
  void publish();  // under mutex_: refreshes the lock-free copies

  std::mutex mutex_;  // guards frames_
  std::deque<VtDecodedFrame> frames_;
  std::atomic<int> count_{0};
  std::atomic<int> depth_{kDepth};
  std::atomic<double> earliest_pts_ms_{-1.0};
  std::atomic<bool> draining_{false};
};

}  // namespace velk
