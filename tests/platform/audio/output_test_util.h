// A recording client of an output queue: numbered buffers, a log of the callbacks, and waits.
#pragma once

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/output_queue.h"

namespace velk::platform::audio::test {

struct Client {
  std::mutex m;
  std::condition_variable cv;
  std::vector<AudioBuffer*> returned;      // in callback order
  std::vector<std::thread::id> threads;    // thread of each callback
  // Runs inside the callback (without m); may refill and enqueue the buffer.
  std::function<void(OutputQueue*, AudioBuffer*)> on_return;

  static void callback(void* user, OutputQueue* q, AudioBuffer* b) {
    auto* self = static_cast<Client*>(user);
    if (self->on_return) self->on_return(q, b);
    std::lock_guard lk(self->m);
    self->returned.push_back(b);
    self->threads.push_back(std::this_thread::get_id());
    self->cv.notify_all();
  }

  size_t count() {
    std::lock_guard lk(m);
    return returned.size();
  }

  bool waitFor(size_t n, int timeout_ms = 5000) {
    std::unique_lock lk(m);
    return cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return returned.size() >= n; });
  }
};

inline void fill(AudioBuffer* b, uint32_t size, uint8_t value) {
  std::memset(b->audioData, value, size);
  b->audioDataByteSize = size;
}

// Allocates a buffer of size bytes, fills it with value and enqueues it; null on any failure.
inline AudioBuffer* enqueueFilled(OutputQueue* q, uint32_t size, uint8_t value) {
  AudioBuffer* b = nullptr;
  if (q->allocateBuffer(size, &b) != 0) return nullptr;
  fill(b, size, value);
  return q->enqueueBuffer(b) == 0 ? b : nullptr;
}

inline bool waitUntil(const std::function<bool()>& pred, int timeout_ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace velk::platform::audio::test
