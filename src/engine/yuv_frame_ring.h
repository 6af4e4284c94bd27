// The decoded-picture ring's memory: yuvnum slots of packed 4:2:0 planes, every byte 128 (a
// slot never written shows flat mid grey). The renderer allocates it for the screen; hosts
// without a renderer keep the same ring in plain memory.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/av_decoder_shared.h"

namespace velk {

// Where plane memory comes from (malloc and free unless a test swaps them). allocate may return
// null; release takes what allocate returned.
struct PlaneAllocator {
  std::function<void*(size_t)> allocate;
  std::function<void(void*)> release;
  static PlaneAllocator standard();
};

// A ring of `slots` slots whose luma planes are width x height bytes and whose chroma planes
// are (width x height) / 4 bytes each. Null when the sizes are not positive or any allocation
// fails; nothing stays allocated then (the engine cannot use a partial ring).
YUV_frame_info* allocateYuvRing(int slots, int width, int height,
                                const PlaneAllocator& allocator = PlaneAllocator::standard());

// Frees the planes of `slots` slots and the array. Null does nothing.
void freeYuvRing(YUV_frame_info* ring, int slots,
                 const PlaneAllocator& allocator = PlaneAllocator::standard());

}  // namespace velk
