#include "platform/audio/null_output.h"

#include <pthread.h>

#include <chrono>

#include "platform/core/clock.h"

namespace velk::platform::audio {

std::shared_ptr<NullOutput> NullOutput::create(const AudioFormat& format, OutputCallback callback,
                                               void* userData, const OutputConfig& config) {
  auto out = std::make_shared<NullOutput>(format, callback, userData, config);
  out->thread_ = std::thread([raw = out.get()] { raw->threadMain(); });
  return out;
}

NullOutput::NullOutput(const AudioFormat& format, OutputCallback callback, void* userData,
                       const OutputConfig& config)
    : OutputQueue(config.backend, format, callback, userData, config,
                  config.backend == Backend::Null ? int64_t(config.latency_ms) * 1000 : 0) {}

NullOutput::~NullOutput() { dispose(); }

void NullOutput::shutdown() {
  {
    std::lock_guard lk(mutex_);
    quit_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void NullOutput::threadMain() {
  pthread_setname_np(pthread_self(), "velk-audio-out");
  std::unique_lock lk(mutex_);
  while (!quit_) {
    if (state_ != State::Running) {
      cv_.wait(lk);
      continue;
    }
    if (backend_ == Backend::Null) {
      runPaced(lk);
    } else {
      runUntimed(lk);
    }
  }
}

// One run from a start to the next state change: consumes frames at the format's rate, counted
// from the start so that rounding and late wake-ups never accumulate into drift.
void NullOutput::runPaced(std::unique_lock<std::mutex>& lk) {
  const uint64_t generation = run_generation_;
  const int64_t period_us = int64_t(config_.period_ms) * 1000;
  const int64_t epoch_us = monotonic_us();
  const double rate = format_.sampleRate;
  int64_t frames_done = 0;
  int64_t turn = 0;
  auto run_over = [&] { return quit_ || run_generation_ != generation; };
  while (!run_over()) {
    // Flushed buffers (and empty ones at the head) go back at once, not a period later.
    renderLocked(nullptr, 0, monotonic_us());
    deliver(lk);
    if (run_over()) break;
    ++turn;
    const auto deadline = std::chrono::steady_clock::time_point(
        std::chrono::microseconds(epoch_us + turn * period_us));
    if (cv_.wait_until(lk, deadline, run_over)) break;
    const int64_t now_us = monotonic_us();
    // Catch up after a late wake-up; the next turn is the first one still ahead.
    turn = std::max(turn, (now_us - epoch_us) / period_us);
    const int64_t frames_due = int64_t(double(now_us - epoch_us) * rate / 1e6);
    const size_t bytes = size_t(frames_due - frames_done) * format_.bytesPerFrame;
    frames_done = frames_due;
    renderLocked(nullptr, bytes, now_us);
    deliver(lk);
  }
}

void NullOutput::runUntimed(std::unique_lock<std::mutex>& lk) {
  const uint64_t generation = run_generation_;
  while (!quit_ && run_generation_ == generation) {
    renderLocked(nullptr, SIZE_MAX, monotonic_us());
    // Everything queued is consumed at once; sleep until there is more (or a state change).
    if (hasDeliveriesLocked()) {
      deliver(lk);
    } else {
      cv_.wait(lk);
    }
  }
}

}  // namespace velk::platform::audio
