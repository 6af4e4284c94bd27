/*
 * Allocates bi-planar pixel buffers and implements the CV-style accessors and base address locks
 * over them. create lays out both planes in one aligned block, and createBiPlanarOverLuma then
 * points the luma plane at borrowed memory. The accessors go through planeOf, so a null buffer or
 * a plane index above 1 gives 0 or null. Plane addresses are handed out only while the lock count
 * is positive.
 */
#include "platform/vt/pixel_buffer.h"

namespace velk::platform::vt {
namespace {

constexpr size_t kRowAlignment = 64;
constexpr int kMaxDimension = 16384;

// Rounds up to a multiple of 64: 1920 stays 1920, and 1921 becomes 1984.
size_t alignUp(size_t n) { return (n + kRowAlignment - 1) / kRowAlignment * kRowAlignment; }

const CVPixelBuffer::Plane* planeOf(const CVPixelBufferRef& buffer, size_t plane) {
  return buffer && plane < 2 ? &buffer->plane(plane) : nullptr;
}

}  // namespace

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::create(OSType pixel_format, int width, int height,
                                                     bool own_luma) {
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) return nullptr;
  std::shared_ptr<CVPixelBuffer> buffer(new CVPixelBuffer());
  buffer->pixel_format_ = pixel_format;
  buffer->width_ = width;
  buffer->height_ = height;
  Plane& luma = buffer->planes_[0];
  Plane& chroma = buffer->planes_[1];
  luma.width = width;
  luma.height = height;
  luma.bytes_per_row = alignUp(size_t(width));
  // Odd sizes round up: a width of 5 gives 3 chroma pairs, which is 6 bytes of row data padded to
  // a 64-byte stride.
  chroma.width = (width + 1) / 2;
  chroma.height = (height + 1) / 2;
  chroma.bytes_per_row = alignUp(size_t(chroma.width) * 2);
  // Without own_luma, no luma bytes are reserved and luma.base stays null until
  // createBiPlanarOverLuma sets it.
  const size_t luma_size = own_luma ? luma.bytes_per_row * size_t(luma.height) : 0;
  const size_t chroma_size = chroma.bytes_per_row * size_t(chroma.height);
  // One block, with room to align its start and a spare row for writers that read ahead. Not
  // cleared: every picture's writer fills its planes.
  buffer->storage_.reset(new uint8_t[luma_size + chroma_size + 2 * kRowAlignment]);
  const auto start = reinterpret_cast<uintptr_t>(buffer->storage_.get());
  // alignUp(start) - start lies between 0 and 63, so base stays inside the allocation.
  uint8_t* base = buffer->storage_.get() + (alignUp(start) - start);
  if (own_luma) luma.base = base;
  chroma.base = base + luma_size;
  return buffer;
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::createBiPlanar(OSType pixel_format, int width,
                                                             int height) {
  return create(pixel_format, width, height, true);
}

std::shared_ptr<CVPixelBuffer> CVPixelBuffer::createBiPlanarOverLuma(
    OSType pixel_format, int width, int height, uint8_t* luma, size_t luma_stride,
    std::shared_ptr<const void> owner) {
  // The stride must cover one row of width bytes. A width of 0 or less passes this check and is
  // then refused by create.
  if (!luma || luma_stride < size_t(width > 0 ? width : 0)) return nullptr;
  std::shared_ptr<CVPixelBuffer> buffer = create(pixel_format, width, height, false);
  if (!buffer) return nullptr;
  buffer->planes_[0].base = luma;
  buffer->planes_[0].bytes_per_row = luma_stride;
  buffer->luma_owner_ = std::move(owner);
  return buffer;
}

CVBufferRef CVBufferRetain(const CVBufferRef& buffer) { return buffer; }

void CVBufferRelease(CVBufferRef& buffer) { buffer.reset(); }

OSType CVPixelBufferGetPixelFormatType(const CVPixelBufferRef& buffer) {
  return buffer ? buffer->pixelFormat() : 0;
}

// Every non-null buffer counts as planar with two planes, whatever pixel format it is tagged with.
bool CVPixelBufferIsPlanar(const CVPixelBufferRef& buffer) { return buffer != nullptr; }

size_t CVPixelBufferGetPlaneCount(const CVPixelBufferRef& buffer) { return buffer ? 2 : 0; }

size_t CVPixelBufferGetWidth(const CVPixelBufferRef& buffer) {
  return buffer ? size_t(buffer->width()) : 0;
}

size_t CVPixelBufferGetHeight(const CVPixelBufferRef& buffer) {
  return buffer ? size_t(buffer->height()) : 0;
}

size_t CVPixelBufferGetWidthOfPlane(const CVPixelBufferRef& buffer, size_t plane) {
  const auto* p = planeOf(buffer, plane);
  return p ? size_t(p->width) : 0;
}

size_t CVPixelBufferGetHeightOfPlane(const CVPixelBufferRef& buffer, size_t plane) {
  const auto* p = planeOf(buffer, plane);
  return p ? size_t(p->height) : 0;
}

size_t CVPixelBufferGetBytesPerRowOfPlane(const CVPixelBufferRef& buffer, size_t plane) {
  const auto* p = planeOf(buffer, plane);
  return p ? p->bytes_per_row : 0;
}

void* CVPixelBufferGetBaseAddressOfPlane(const CVPixelBufferRef& buffer, size_t plane) {
  const auto* p = planeOf(buffer, plane);
  // A valid plane still gives null while the lock count is 0, so readers must lock first.
  if (!p || buffer->lockCount().load(std::memory_order_acquire) <= 0) return nullptr;
  return p->base;
}

CVReturn CVPixelBufferLockBaseAddress(const CVPixelBufferRef& buffer, uint64_t /*lock_flags*/) {
  if (!buffer) return kCVReturnInvalidArgument;
  buffer->lockCount().fetch_add(1, std::memory_order_acq_rel);
  return kCVReturnSuccess;
}

CVReturn CVPixelBufferUnlockBaseAddress(const CVPixelBufferRef& buffer, uint64_t /*unlock_flags*/) {
  if (!buffer) return kCVReturnInvalidArgument;
  // Decrements only from a positive value, so concurrent unlocks cannot drive the count below
  // zero. A failed exchange reloads count and the loop checks it again; reaching 0 returns
  // kCVReturnError.
  int count = buffer->lockCount().load(std::memory_order_acquire);
  while (count > 0) {
    if (buffer->lockCount().compare_exchange_weak(count, count - 1, std::memory_order_acq_rel))
      return kCVReturnSuccess;
  }
  return kCVReturnError;
}

}  // namespace velk::platform::vt
