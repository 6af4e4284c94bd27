// A scope in which sanitizer builds' leak checker ignores what is allocated: for libraries (SDL,
// X11, the GL driver) that keep process-long or per-thread state the checker cannot attribute.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VELK_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_LEAK_CHECKS 1
#endif
#endif
#if defined(VELK_LEAK_CHECKS)
#include <sanitizer/lsan_interface.h>
#endif

namespace velk::platform {

class IgnoreSystemLeaks {
 public:
#if defined(VELK_LEAK_CHECKS)
  IgnoreSystemLeaks() { __lsan_disable(); }
  ~IgnoreSystemLeaks() { __lsan_enable(); }
#else
  IgnoreSystemLeaks() {}
  ~IgnoreSystemLeaks() {}  // user-provided: a scope guard, never an unused variable
#endif
  IgnoreSystemLeaks(const IgnoreSystemLeaks&) = delete;
  IgnoreSystemLeaks& operator=(const IgnoreSystemLeaks&) = delete;
};

}  // namespace velk::platform
