/*
 * Builds and frees the decoded-picture ring. allocateYuvRing makes an array of slots and gives
 * each slot three planes from the allocator, each filled with 128 through grey. A slot's u plane
 * is only asked for once its y plane exists, and its v plane once its u plane exists. On the first
 * failed allocation it hands the array to freeYuvRing and returns null. freeYuvRing releases every
 * non-null plane of the given number of slots, then deletes the array.
 */
#include "engine/yuv_frame_ring.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace velk {

// The default allocator is plain malloc and free, so release must only ever get what allocate
// returned.
PlaneAllocator PlaneAllocator::standard() {
  return {[](size_t bytes) { return std::malloc(bytes); }, [](void* p) { std::free(p); }};
}

namespace {

// A failed allocation comes back as null and is left unwritten; the caller treats null as failure.
uint8_t* grey(const PlaneAllocator& allocator, size_t bytes) {
  auto* plane = static_cast<uint8_t*>(allocator.allocate(bytes));
  if (plane) std::memset(plane, 128, bytes);
  return plane;
}

}  // namespace

YUV_frame_info* allocateYuvRing(int slots, int width, int height, const PlaneAllocator& allocator) {
  if (slots <= 0 || width <= 0 || height <= 0) return nullptr;
  // Example: a 1920x1080 ring gives luma 2073600 bytes and chroma 518400 bytes per plane; a 1x3
  // size gives chroma 0 and is refused below.
  const size_t luma = size_t(width) * size_t(height);
  const size_t chroma = luma / 4;
  if (chroma == 0) return nullptr;
  auto* ring = new (std::nothrow) YUV_frame_info[size_t(slots)];
  if (!ring) return nullptr;
  for (int i = 0; i < slots; ++i) {
    YUV_frame_info& slot = ring[i];
    slot.y = grey(allocator, luma);
    slot.u = slot.y ? grey(allocator, chroma) : nullptr;
    slot.v = slot.u ? grey(allocator, chroma) : nullptr;
    if (!slot.v) {
      // Slots after i are still all null; release frees only what was allocated.
      freeYuvRing(ring, i + 1, allocator);
      return nullptr;
    }
  }
  return ring;
}

void freeYuvRing(YUV_frame_info* ring, int slots, const PlaneAllocator& allocator) {
  if (!ring) return;
  for (int i = 0; i < slots; ++i) {
    if (ring[i].y) allocator.release(ring[i].y);
    if (ring[i].u) allocator.release(ring[i].u);
    if (ring[i].v) allocator.release(ring[i].v);
  }
  delete[] ring;
}

}  // namespace velk
