// The allocator policy on glibc's allocator: the arena count stays bounded however many threads
// allocate at once, and what threads that have ended freed goes back to the system. Its own
// process (a test executable of its own): the bound holds only for arenas made after it is set.
#include "platform/core/memory_policy.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/process_usage.h"

namespace velk::platform {
namespace {

#if defined(VELK_TEST_ASAN) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif

// The arenas glibc has made so far: the "<heap nr=" entries of malloc_info's report.
int arenaCount() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (!out) return -1;
  malloc_info(0, out);
  std::fclose(out);
  const std::string report(text, size);
  std::free(text);
  int count = 0;
  for (size_t at = 0; (at = report.find("<heap nr=", at)) != std::string::npos; ++at) ++count;
  return count;
}

// Threads that each allocate many small blocks at the same time (so that none finds an arena
// free), then free all but their last block and end.
void allocateOnThreads(int threads, size_t bytes_each) {
  constexpr size_t kBlock = 512;  // far below the size glibc serves with mmap
  std::barrier all_hold(threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      std::vector<void*> blocks(bytes_each / kBlock);
      for (void*& b : blocks) {
        b = std::malloc(kBlock);
        static_cast<char*>(b)[0] = 1;
      }
      all_hold.arrive_and_wait();
      // The last block stays: it pins the arena's top, so only a trim gives the rest back.
      for (size_t i = 0; i + 1 < blocks.size(); ++i) std::free(blocks[i]);
    });
  }
  for (std::thread& t : pool) t.join();
}

TEST(MemoryPolicy, BoundsArenasAndGivesBackWhatEndedThreadsFreed) {
  if (kSanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
  if (std::getenv("MALLOC_ARENA_MAX") || std::getenv("VELK_MALLOC_DEFAULTS"))
    GTEST_SKIP() << "the environment sets the allocator";
  applyMemoryPolicy();

  constexpr size_t kPerThread = 16 << 20;
  allocateOnThreads(8, kPerThread);
  EXPECT_LE(arenaCount(), kArenaMax);

  const int64_t before = test::residentBytes();
  releaseFreedMemory();
  const int64_t after = test::residentBytes();
  // 8 x 16 MiB were freed; most of it must leave the resident set.
  EXPECT_GT(before - after, int64_t(64) << 20) << "resident " << before << " -> " << after;
}

}  // namespace
}  // namespace velk::platform
