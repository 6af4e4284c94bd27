// Descriptor limits for a piece of a test: none left to open, or room for many clients.
#pragma once

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/resource.h>
#include <unistd.h>

namespace velk::test {

// Runs a piece of a test with no file descriptor left to open (every open fails with EMFILE),
// by lowering the soft RLIMIT_NOFILE to the lowest free descriptor. Restored on destruction.
class ScopedNoFreeDescriptors {
 public:
  ScopedNoFreeDescriptors() {
    // UndefinedBehaviorSanitizer checks the dynamic type of the error categories on their first
    // virtual call and cannot do so without a descriptor: make those first calls now.
    for (const std::error_category* category : {&std::generic_category(), &std::system_category()}) {
      (void)category->message(EMFILE);
      (void)(std::error_code(EMFILE, *category) == std::errc::too_many_files_open);
    }
    ::getrlimit(RLIMIT_NOFILE, &old_);
    int lowest_free = ::dup(0);
    if (lowest_free >= 0) ::close(lowest_free);
    rlimit lowered = old_;
    lowered.rlim_cur = rlim_t(lowest_free < 0 ? 0 : lowest_free);
    active_ = lowest_free >= 0 && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~ScopedNoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  ScopedNoFreeDescriptors(const ScopedNoFreeDescriptors&) = delete;
  ScopedNoFreeDescriptors& operator=(const ScopedNoFreeDescriptors&) = delete;

  bool active() const { return active_; }

 private:
  rlimit old_{};
  bool active_ = false;
};

// Raises the soft RLIMIT_NOFILE to at least `count` descriptors (as far as the hard limit allows)
// for the life of the object.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t count) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    rlimit raised = old_;
    if (raised.rlim_cur < count) raised.rlim_cur = std::min(count, raised.rlim_max);
    if (raised.rlim_cur != old_.rlim_cur) ::setrlimit(RLIMIT_NOFILE, &raised);
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    active_ = now.rlim_cur >= count;
  }
  ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

  // Whether `count` descriptors are allowed now.
  bool active() const { return active_; }

 private:
  rlimit old_{};
  bool active_ = false;
};

}  // namespace velk::test
