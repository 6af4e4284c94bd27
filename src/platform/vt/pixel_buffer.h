// Decoded pictures: bi-planar 4:2:0 pixel buffers (a luma plane and an interleaved Cb/Cr plane),
// reference-counted through shared_ptr (retain = copy, release = reset).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/vt/types.h"

namespace velk::platform::vt {

class CVPixelBuffer {
 public:
  struct Plane {
    uint8_t* base = nullptr;
    size_t bytes_per_row = 0;
    int width = 0;   // in samples: pixels for luma, Cb/Cr pairs for chroma
    int height = 0;  // in rows
  };

  // An NV12 buffer of width x height (1 to 16384 each), rows 64-byte aligned; null otherwise.
  static std::shared_ptr<CVPixelBuffer> createBiPlanar(OSType pixel_format, int width, int height);
  // The same, but its luma plane is the caller's memory (height rows of at least width bytes,
  // luma_stride apart), which `owner` keeps alive for the buffer's life; only the chroma plane
  // is allocated. This spares a copy of a decoder's luma plane.
  static std::shared_ptr<CVPixelBuffer> createBiPlanarOverLuma(OSType pixel_format, int width,
                                                               int height, uint8_t* luma,
                                                               size_t luma_stride,
                                                               std::shared_ptr<const void> owner);

  OSType pixelFormat() const { return pixel_format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The planes, always accessible: the writer (the session) fills them before handing it out.
  const Plane& plane(size_t index) const { return planes_[index]; }
  std::atomic<int>& lockCount() { return lock_count_; }

 private:
  CVPixelBuffer() = default;
  // Sets the geometry and allocates the chroma plane, and the luma plane when own_luma is set.
  static std::shared_ptr<CVPixelBuffer> create(OSType pixel_format, int width, int height,
                                               bool own_luma);

  OSType pixel_format_ = 0;
  int width_ = 0;
  int height_ = 0;
  Plane planes_[2];
  std::unique_ptr<uint8_t[]> storage_;
  std::shared_ptr<const void> luma_owner_;  // keeps a borrowed luma plane alive
  std::atomic<int> lock_count_{0};  // base address locks; the planes are readable while > 0
};

using CVPixelBufferRef = std::shared_ptr<CVPixelBuffer>;
using CVImageBufferRef = CVPixelBufferRef;
using CVBufferRef = CVPixelBufferRef;

constexpr uint64_t kCVPixelBufferLock_ReadOnly = 1;

// Retain: another owner of the same buffer. Release: drops this owner (the buffer is freed with
// its last owner) and leaves the reference null.
CVBufferRef CVBufferRetain(const CVBufferRef& buffer);
void CVBufferRelease(CVBufferRef& buffer);

// Accessors; each gives 0 / false / null for a null buffer or a plane index out of range.
OSType CVPixelBufferGetPixelFormatType(const CVPixelBufferRef& buffer);
bool CVPixelBufferIsPlanar(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetPlaneCount(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer);
size_t CVPixelBufferGetWidthOfPlane(const CVPixelBufferRef& buffer, size_t plane);
size_t CVPixelBufferGetHeightOfPlane(const CVPixelBufferRef& buffer, size_t plane);
size_t CVPixelBufferGetBytesPerRowOfPlane(const CVPixelBufferRef& buffer, size_t plane);
// The plane's first byte while the base address is locked; null while it is not.
void* CVPixelBufferGetBaseAddressOfPlane(const CVPixelBufferRef& buffer, size_t plane);

// Locks nest; each lock needs its unlock. Unlocking a buffer that is not locked is an error.
CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, uint64_t lock_flags);
CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, uint64_t unlock_flags);

}  // namespace velk::platform::vt
