#include "platform/ui/web_view_parse_arena.h"

#include <cstdlib>
#include <ctime>

namespace velk::platform::ui {

namespace {
// The clock is read on every this many allocations (a few hundred bytes of page at most).
constexpr uint64_t kAllocationsPerClockCheck = 64;
// What malloc adds to each block (its chunk header, rounding to 16): gumbo makes many small blocks.
constexpr size_t kMallocOverhead = 16;
}  // namespace

ParseArena::ParseArena(const PageReadLimits& limits) : limits_(limits), start_cpu_ms_(threadCpu_ms()) {}

ParseArena::~ParseArena() {
  while (head_) {
    Block* next = head_->next;
    std::free(head_);
    head_ = next;
  }
}

int64_t ParseArena::threadCpu_ms() const {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

GumboOutput* ParseArena::parse(GumboOptions options, std::string_view html) {
  options.allocator = &ParseArena::allocate;
  options.deallocator = &ParseArena::release;
  options.userdata = this;
  // Gumbo is C: leaving it by longjmp skips no destructor, and every block it held is in the list.
  if (setjmp(escape_) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

void ParseArena::abandon() { std::longjmp(escape_, 1); }

void ParseArena::checkLimits(size_t more_bytes) {
  if (more_bytes > limits_.max_parse_bytes || held_bytes_ > limits_.max_parse_bytes - more_bytes) abandon();
  if (++allocations_ % kAllocationsPerClockCheck != 0) return;
  if (cancelled() || threadCpu_ms() - start_cpu_ms_ > limits_.cpu_ms) abandon();
}

// A block's cost: what gumbo asked for, the list's header and malloc's own.
size_t ParseArena::cost(size_t size) { return size + sizeof(Block) + kMallocOverhead; }

void* ParseArena::allocate(void* user, size_t size) {
  auto* arena = static_cast<ParseArena*>(user);
  if (size > arena->limits_.max_parse_bytes) arena->abandon();
  arena->checkLimits(cost(size));
  auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
  if (!block) arena->abandon();
  block->prev = nullptr;
  block->next = arena->head_;
  block->size = size;
  if (arena->head_) arena->head_->prev = block;
  arena->head_ = block;
  arena->held_bytes_ += cost(size);
  return block + 1;
}

void ParseArena::release(void* user, void* data) {
  if (!data) return;
  auto* arena = static_cast<ParseArena*>(user);
  Block* block = static_cast<Block*>(data) - 1;
  if (block->prev) block->prev->next = block->next;
  else arena->head_ = block->next;
  if (block->next) block->next->prev = block->prev;
  arena->held_bytes_ -= cost(block->size);
  std::free(block);
}

}  // namespace velk::platform::ui
