// Memory and time for one HTML parse of a page from the network. Gumbo allocates through this
// arena, which links every block into one list: the whole tree is freed by walking that list
// (gumbo's own free recurses once per level and overflows the stack on deeply nested pages), and
// the parse is abandoned in the middle, its blocks freed, once it goes beyond its limits.
#pragma once

#include <gumbo.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/web_view_links.h"

namespace velk::platform::ui {

class ParseArena {
 public:
  explicit ParseArena(const PageReadLimits& limits);
  ~ParseArena();
  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // Parses html with options (their allocator, deallocator and userdata are set to this arena).
  // Null when the parse went beyond the limits or was cancelled. The tree lives until the arena
  // goes; one parse per arena.
  GumboOutput* parse(GumboOptions options, std::string_view html);

  // Whether the walk over a finished tree should stop (cancelled); cheap, call it often.
  bool cancelled() const { return limits_.cancel && limits_.cancel->load(std::memory_order_relaxed); }

 private:
  struct alignas(alignof(std::max_align_t)) Block {
    Block* prev;
    Block* next;
    size_t size;
  };

  static size_t cost(size_t size);
  static void* allocate(void* arena, size_t size);
  static void release(void* arena, void* data);
  // Checks the limits; leaves the parse (to parse()'s return) when one is passed.
  void checkLimits(size_t more_bytes);
  [[noreturn]] void abandon();
  int64_t threadCpu_ms() const;

  const PageReadLimits limits_;
  const int64_t start_cpu_ms_;
  Block* head_ = nullptr;
  size_t held_bytes_ = 0;
  uint64_t allocations_ = 0;
  std::jmp_buf escape_;
};

}  // namespace velk::platform::ui
