// Fair hand-over of a thread object's mutex to a waiting control call.
#include "engine/control_gate.h"

#include <chrono>
#include <thread>

#include "platform/core/clock.h"

namespace velk {

ControlGate::Hold::Hold(ControlGate& gate, std::mutex& mutex) : mutex_(mutex) {
  gate.waiting_.fetch_add(1, std::memory_order_acq_rel);
  mutex_.lock();
  gate.waiting_.fetch_sub(1, std::memory_order_acq_rel);
}

ControlGate::Hold::~Hold() { mutex_.unlock(); }

void ControlGate::yieldToWaiters(int max_wait_us) const {
  if (!hasWaiters()) return;
  const int64_t until_us = monotonic_us() + max_wait_us;
  while (hasWaiters() && monotonic_us() < until_us) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

}  // namespace velk
