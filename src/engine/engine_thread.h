// The shape the engine's thread objects (ThreadVideo, ThreadAudio, ThreadDisplay) share.
//
// Each object runs one loop on a detached std::thread of its own. The thread holds a shared_ptr
// to its object until the loop returns, so an owner may drop the object right after stopping it.
// A working loop pass takes `mutex`, reads `status` again and works while holding it; while
// `status` is 2 the loop only sleeps, without `mutex`. Control methods change `status` under
// `mutex`, so none of them runs in the middle of a working pass (the video thread's stop writes
// it without the lock first, which is why `status` is atomic).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace velk {

class AvDecoderLib;
struct TAVDecoderShared;

// Sleeps the calling engine thread for us microseconds; nothing for 0 or less.
void sleepUs(int64_t us);

class EngineThread : public std::enable_shared_from_this<EngineThread> {
 public:
  static constexpr int kRunning = 1;
  static constexpr int kPaused = 2;
  static constexpr int kStopped = 3;

  EngineThread() = default;
  virtual ~EngineThread() = default;
  EngineThread(const EngineThread&) = delete;
  EngineThread& operator=(const EngineThread&) = delete;

  AvDecoderLib* avlib = nullptr;        // the front object; not owned
  TAVDecoderShared* ishared = nullptr;  // the front object's record
  std::mutex mutex;                     // guards status changes and the body of one working pass
  std::atomic<int> status{kStopped};    // 1 running, 2 paused, 3 stopped
  // The thread that runs the loop while the object holds it; cleared by releaseThread().
  std::atomic<std::thread::id> threadid{};

 protected:
  // Starts runLoop() on a detached thread that keeps this object alive until it returns. The
  // object must be owned by a shared_ptr. Returns false when no thread could be started.
  bool startThread();
  // Forgets the loop's thread (the object's stop does this); the loop itself runs on.
  void releaseThread() { threadid.store(std::thread::id{}); }
  // The loop body, run on the object's own thread.
  virtual void runLoop() = 0;
};

}  // namespace velk
