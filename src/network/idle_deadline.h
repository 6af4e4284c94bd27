// A time limit on silence: a watch that ends a stalled exchange (a body that stops arriving, a
// reply the peer stops taking) while one that keeps moving, however slowly, is never timed out.
// Progress is stamped by the owner; the timer, armed once per watch, re-arms itself for the
// stamp's deadline until that deadline has passed. Used on the executor's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

namespace velk {

class IdleDeadline {
 public:
  explicit IdleDeadline(const boost::asio::any_io_executor& executor) : timer_(executor) {}
  ~IdleDeadline() { *alive_ = false; }
  IdleDeadline(const IdleDeadline&) = delete;
  IdleDeadline& operator=(const IdleDeadline&) = delete;

  // Starts a watch (ending any earlier one): expired runs once when limit passes without a
  // stamp().
  void start(std::chrono::milliseconds limit, std::function<void()> expired);
  void stamp() { last_progress_ = std::chrono::steady_clock::now(); }
  void stop();
  bool watching() const { return watching_; }

 private:
  void await(uint64_t watch);

  boost::asio::steady_timer timer_;
  std::chrono::milliseconds limit_{0};
  std::chrono::steady_clock::time_point last_progress_;
  std::function<void()> expired_;
  uint64_t watch_ = 0;  // advanced per watch; handlers of an older one do nothing
  bool watching_ = false;
  // Handlers check this before touching the object, which may be gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velk
