// Starting an engine thread object's loop on a detached thread that owns a reference to it.
#include "engine/engine_thread.h"

#include <chrono>
#include <system_error>

#include "platform/core/log.h"

namespace velk {

void sleepUs(int64_t us) {
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}

bool EngineThread::startThread() {
  std::shared_ptr<EngineThread> self = weak_from_this().lock();
  if (!self) {
    logf("engine: a thread object must be owned by a shared_ptr to start its loop");
    return false;
  }
  try {
    std::thread t([self] { self->runLoop(); });
    threadid.store(t.get_id());
    t.detach();
  } catch (const std::system_error& e) {
    logf("engine: cannot start a thread: %s", e.what());
    return false;
  }
  return true;
}

}  // namespace velk
