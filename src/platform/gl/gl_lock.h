// The process-wide GL lock.
//
// One GL context can be current on one thread only (EGL_BAD_ACCESS otherwise), and the renderer
// (display thread) and the window's compositor (main thread) share the window's context. Every GL
// operation therefore takes this lock, makes the context current, and releases the context before
// it unlocks.
#pragma once

#include <mutex>

namespace velk::platform::gl {

std::recursive_mutex& glLock();

}  // namespace velk::platform::gl
