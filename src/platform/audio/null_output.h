// The clock-paced (Null) and the untimed output backends: a thread of their own consumes the queue.
#pragma once

#include <memory>
#include <thread>

#include "platform/audio/output_queue.h"

namespace velk::platform::audio {

class NullOutput final : public OutputQueue {
 public:
  // config.backend picks the pacing: Null is paced, Untimed is not.
  static std::shared_ptr<NullOutput> create(const AudioFormat& format, OutputCallback callback, void* userData,
                                            const OutputConfig& config);
  ~NullOutput() override;

  NullOutput(const AudioFormat& format, OutputCallback callback, void* userData, const OutputConfig& config);

 private:
  void shutdown() override;
  void threadMain();
  void runPaced(std::unique_lock<std::mutex>& lk);
  void runUntimed(std::unique_lock<std::mutex>& lk);

  bool quit_ = false;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace velk::platform::audio
