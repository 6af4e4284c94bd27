// What a process holds now: its open descriptors and its memory, for tests that repeat an action
// and check that nothing piles up.
#pragma once

#include <malloc.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELK_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELK_TEST_ASAN 1
#endif
#ifdef VELK_TEST_ASAN
#include <cstddef>
// The sanitizer runtime's count of live heap bytes (declared here: GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace velk::test {

// The entries of a folder; -1 when it cannot be read.
inline int folderEntries(const std::string& path) {
  std::error_code ec;
  int count = 0;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) ++count;
  return ec ? -1 : count;
}

// The entries of /proc/PID/fd ("self" for this process); -1 when it cannot be read.
inline int openDescriptors(const std::string& pid = "self") { return folderEntries("/proc/" + pid + "/fd"); }

// The threads of a process (/proc/PID/task); -1 when it cannot be read.
inline int threadCount(const std::string& pid = "self") { return folderEntries("/proc/" + pid + "/task"); }

// A size line of /proc/PID/status ("VmRSS:") in bytes; -1 when it cannot be read.
inline int64_t statusBytes(const std::string& key, const std::string& pid = "self") {
  std::ifstream status("/proc/" + pid + "/status");
  std::string field;
  while (status >> field) {
    if (field == key) {
      int64_t kb = -1;
      status >> kb;
      return kb < 0 ? -1 : kb * 1024;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

// The resident set of a process (VmRSS) in bytes; -1 when it cannot be read.
inline int64_t residentBytes(const std::string& pid = "self") { return statusBytes("VmRSS:", pid); }

// The peak resident set of this process (VmHWM) since it started or since resetPeakResident().
inline int64_t peakResidentBytes() { return statusBytes("VmHWM:"); }

// Starts a new peak of the resident set (writing "5" to clear_refs); false when refused.
inline bool resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

// The heap memory this process holds: the bytes allocated and not freed. Under AddressSanitizer
// its allocator's count (its quarantine keeps freed memory resident for a while); else malloc's
// count over all its arenas (threads that come and go leave arenas behind that the resident set
// keeps counting, though nothing in them is in use).
inline int64_t memoryInUseBytes() {
#ifdef VELK_TEST_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace velk::test
