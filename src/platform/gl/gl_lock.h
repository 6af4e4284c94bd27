// The process-wide GL lock.
//
// One GL context can be current on one thread only (EGL_BAD_ACCESS otherwise), and the renderer's
// context is used by the display thread (draws) and the main thread (set-up, clears, layout), while
// the window's compositor reads the renderer's texture from its own context on the main thread.
// Every GL operation therefore takes this lock, makes its context current, and releases the context
// before it unlocks (CurrentContext in context.h does all three).
#pragma once

#include <mutex>

namespace velk::platform::gl {

std::recursive_mutex& glLock();

}  // namespace velk::platform::gl
