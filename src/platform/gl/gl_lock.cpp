/*
 * Returns one recursive mutex, built once on first call.
 */
#include "platform/gl/gl_lock.h"

namespace velk::platform::gl {

std::recursive_mutex& glLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace velk::platform::gl
