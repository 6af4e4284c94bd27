#include "network/idle_deadline.h"

#include <utility>

namespace velk {

void IdleDeadline::start(std::chrono::milliseconds limit, std::function<void()> expired) {
  limit_ = limit;
  expired_ = std::move(expired);
  watching_ = true;
  stamp();
  timer_.expires_at(last_progress_ + limit_);
  await(++watch_);
}

void IdleDeadline::stop() {
  ++watch_;
  watching_ = false;
  expired_ = nullptr;
  timer_.cancel();
}

void IdleDeadline::await(uint64_t watch) {
  timer_.async_wait([this, alive = alive_, watch](const boost::system::error_code& ec) {
    if (ec || !*alive || watch != watch_) return;
    // Progress came since the timer was armed: wait for the deadline it set.
    const auto deadline = last_progress_ + limit_;
    if (std::chrono::steady_clock::now() < deadline) {
      timer_.expires_at(deadline);
      await(watch);
      return;
    }
    watching_ = false;
    // The owner may end itself (and this object) from the call.
    auto expired = std::exchange(expired_, nullptr);
    if (expired) expired();
  });
}

}  // namespace velk
