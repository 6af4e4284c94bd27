// How the process's allocator is set up for a player that starts fresh threads for every
// playback (see memory_policy.cpp for why).
#pragma once

namespace velk::platform {

// The most arenas the allocator may make (glibc's own limit is 8 per core).
inline constexpr int kArenaMax = 2;

// Once, at the process's start, before any thread is made: bounds the allocator's arena count to
// kArenaMax. An arena count given in the environment (MALLOC_ARENA_MAX) wins; VELK_MALLOC_DEFAULTS=1
// keeps glibc's defaults and turns releaseFreedMemory() off, for measuring the difference.
void applyMemoryPolicy();

// When a playback has ended: gives the free pages of every arena back to the system.
void releaseFreedMemory();

}  // namespace velk::platform
