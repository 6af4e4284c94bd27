// Fair hand-over of a thread object's mutex from its loop to a control call.
//
// std::mutex is not fair: a loop that releases its mutex and takes it again at once can keep a
// control call on the main thread (pause, seek, stop) waiting for seconds. A control call
// announces itself while it waits; the loop, after releasing its mutex, steps back until the
// waiting call has the mutex.
#pragma once

#include <atomic>
#include <mutex>

namespace velk {

class ControlGate {
 public:
  // Control side: takes `mutex` after announcing the wait; releases it on destruction.
  class Hold {
   public:
    Hold(ControlGate& gate, std::mutex& mutex);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::mutex& mutex_;
  };

  // Loop side, called without the mutex: returns once no control call waits for it, or after
  // max_wait_us in any case.
  void yieldToWaiters(int max_wait_us = 200'000) const;
  bool hasWaiters() const { return waiting_.load(std::memory_order_acquire) > 0; }

 private:
  std::atomic<int> waiting_{0};
};

}  // namespace velk
