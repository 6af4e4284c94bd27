// glibc gives a thread that allocates while the existing arenas are busy an arena of its own, up
// to 8 per core, and keeps what is freed in each arena for later use rather than giving it back.
// Every playback starts fresh threads (the engine's video, audio, display and reader threads, the
// decoder's threads, the system player's streaming threads), so over an evening the free memory
// spread over dozens of arenas grew the resident size playback after playback while the heap in
// use stayed level. Measured with bench/evening: a bounded arena count alone still grew, a trim
// after each playback alone still grew once the system player's threads took part; the two
// together level, at no measurable cost to decoding. A replacement allocator (jemalloc, mimalloc)
// levelled higher and would not combine with the sanitizer builds.
#include "platform/core/memory_policy.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace velk::platform {

namespace {

// Sanitizers bring their own allocator: glibc's settings would change nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELK_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELK_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(VELK_SANITIZER_ALLOCATOR)
constexpr bool kGlibcAllocator = false;
#else
constexpr bool kGlibcAllocator = true;
#endif

bool keepsDefaults() {
  const char* defaults = std::getenv("VELK_MALLOC_DEFAULTS");
  return !kGlibcAllocator || (defaults && std::strcmp(defaults, "1") == 0);
}

}  // namespace

void applyMemoryPolicy() {
  if (keepsDefaults() || std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, kArenaMax);
}

void releaseFreedMemory() {
  if (!keepsDefaults()) malloc_trim(0);
}

}  // namespace velk::platform
