/*
 * Checks the buffer types a decode passes through. A block buffer either views caller memory in
 * place or owns a zeroed block, and it refuses ranges outside the block. A sample buffer wraps
 * exactly one ready sample with optional timing and size. A bi-planar pixel buffer reports
 * per-plane geometry and hands out base addresses only while locked. Each refused creation must
 * leave null in an out-pointer that held a valid object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/vt/pixel_buffer.h"
#include "platform/vt/sample_buffer.h"

namespace vt = velk::platform::vt;

namespace {

TEST(BlockBuffer, RangeMustLieInsideTheBlock) {
  std::vector<uint8_t> block{1, 2, 3, 4, 5, 6};
  vt::CMBlockBufferRef view;
  // kCFAllocatorNull as the block allocator makes the buffer use the caller's bytes in place;
  // offset 2 and length 3 select the bytes 3, 4 and 5.
  ASSERT_EQ(vt::CMBlockBufferCreateWithMemoryBlock(vt::kCFAllocatorDefault, block.data(),
                                                   block.size(), vt::kCFAllocatorNull, nullptr, 2,
                                                   3, 0, &view),
            vt::noErr);
  EXPECT_EQ(view->data(), block.data() + 2);  // no copy
  EXPECT_EQ(vt::CMBlockBufferGetDataLength(view), 3u);

  vt::CMBlockBufferRef own;
  // A null memory block with the default allocator makes the buffer allocate 8 bytes of its own,
  // which must be zero-filled.
  ASSERT_EQ(vt::CMBlockBufferCreateWithMemoryBlock(vt::kCFAllocatorDefault, nullptr, 8,
                                                   vt::kCFAllocatorDefault, nullptr, 0, 8, 0, &own),
            vt::noErr);
  EXPECT_EQ(std::vector<uint8_t>(own->data(), own->data() + 8), std::vector<uint8_t>(8, 0));

  struct Case {
    size_t offset, length;
    vt::OSStatus status;
  };
  // Offset 7 lies past the 6-byte block, so even length 0 is a bad offset. Offset 6 plus length 1
  // ends at 7 > 6. Offset 1 plus SIZE_MAX wraps around size_t and must still be refused as a bad
  // length, not taken as a small end.
  for (const Case& c : {Case{7, 0, vt::kCMBlockBufferBadOffsetParameterErr},
                        Case{6, 1, vt::kCMBlockBufferBadLengthParameterErr},
                        Case{1, SIZE_MAX, vt::kCMBlockBufferBadLengthParameterErr}}) {
    vt::CMBlockBufferRef out = view;
    EXPECT_EQ(vt::CMBlockBufferCreateWithMemoryBlock(vt::kCFAllocatorDefault, block.data(),
                                                     block.size(), vt::kCFAllocatorNull, nullptr,
                                                     c.offset, c.length, 0, &out),
              c.status);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(SampleBuffer, OneSampleWithOptionalTimingAndSize) {
  std::vector<uint8_t> bytes(10, 7);
  vt::CMBlockBufferRef block;
  ASSERT_EQ(vt::CMBlockBufferCreateWithMemoryBlock(vt::kCFAllocatorDefault, bytes.data(), 10,
                                                   vt::kCFAllocatorNull, nullptr, 0, 10, 0, &block),
            vt::noErr);
  vt::CMSampleBufferRef sample;
  // One sample with no timing entries and no sizes; its presentation time then reads as invalid.
  ASSERT_EQ(vt::CMSampleBufferCreate(vt::kCFAllocatorDefault, block, true, nullptr, nullptr,
                                     nullptr, 1, 0, nullptr, 0, nullptr, &sample),
            vt::noErr);
  EXPECT_FALSE(vt::CMTIME_IS_VALID(vt::CMSampleBufferGetPresentationTimeStamp(sample)));

  // The fields are duration 1/25 s, presentation 1200/1000 = 1.2 s, and an invalid decode time.
  const vt::CMSampleTimingInfo timing{vt::CMTimeMake(1, 25), vt::CMTimeMake(1200, 1000),
                                      vt::kCMTimeInvalid};
  const size_t size = 10;
  ASSERT_EQ(vt::CMSampleBufferCreate(vt::kCFAllocatorDefault, block, true, nullptr, nullptr,
                                     nullptr, 1, 1, &timing, 1, &size, &sample),
            vt::noErr);
  EXPECT_DOUBLE_EQ(vt::CMTimeGetSeconds(vt::CMSampleBufferGetPresentationTimeStamp(sample)), 1.2);

  const size_t wrong_size = 9;
  struct Case {
    const char* what;
    vt::CMBlockBufferRef data;
    bool ready;
    long samples, timings;
    const vt::CMSampleTimingInfo* timing;
    long sizes;
    const size_t* size;
  };
  // Each case breaks one rule. The data must be present and marked ready and hold exactly one
  // sample. Timing entries need an array, and a given size must equal the block's 10 bytes.
  const Case cases[] = {
      {"no data", nullptr, true, 1, 0, nullptr, 0, nullptr},
      {"not ready", block, false, 1, 0, nullptr, 0, nullptr},
      {"two samples", block, true, 2, 0, nullptr, 0, nullptr},
      {"timing entry without array", block, true, 1, 1, nullptr, 0, nullptr},
      {"size that is not the data's", block, true, 1, 0, nullptr, 1, &wrong_size},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vt::CMSampleBufferRef out = sample;
    EXPECT_NE(vt::CMSampleBufferCreate(vt::kCFAllocatorDefault, c.data, c.ready, nullptr, nullptr,
                                       nullptr, c.samples, c.timings, c.timing, c.sizes, c.size,
                                       &out),
              vt::noErr);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(PixelBuffer, BiPlanarGeometryAndBaseAddressLocking) {
  // An odd size: chroma covers the last column and row.
  vt::CVPixelBufferRef buffer = vt::CVPixelBuffer::createBiPlanar(
      vt::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, 7, 5);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(vt::CVPixelBufferGetPixelFormatType(buffer),
            vt::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange);
  EXPECT_TRUE(vt::CVPixelBufferIsPlanar(buffer));
  EXPECT_EQ(vt::CVPixelBufferGetPlaneCount(buffer), 2u);
  EXPECT_EQ(vt::CVPixelBufferGetWidthOfPlane(buffer, 0), 7u);
  EXPECT_EQ(vt::CVPixelBufferGetHeightOfPlane(buffer, 0), 5u);
  // (7 + 1) / 2 = 4 and (5 + 1) / 2 = 3; each chroma row holds 4 interleaved Cb/Cr pairs, hence at
  // least 8 bytes per row.
  EXPECT_EQ(vt::CVPixelBufferGetWidthOfPlane(buffer, 1), 4u);
  EXPECT_EQ(vt::CVPixelBufferGetHeightOfPlane(buffer, 1), 3u);
  EXPECT_GE(vt::CVPixelBufferGetBytesPerRowOfPlane(buffer, 1), 8u);
  // A plane index past the last one reports width 0 rather than failing.
  EXPECT_EQ(vt::CVPixelBufferGetWidthOfPlane(buffer, 2), 0u);

  // While unlocked there is no base address, and an unlock without a lock is an error. The two
  // locks below stack, so one unlock leaves the buffer still locked.
  EXPECT_EQ(vt::CVPixelBufferGetBaseAddressOfPlane(buffer, 0), nullptr);
  EXPECT_EQ(vt::CVPixelBufferUnlockBaseAddress(buffer, 0), vt::kCVReturnError);
  ASSERT_EQ(vt::CVPixelBufferLockBaseAddress(buffer, vt::kCVPixelBufferLock_ReadOnly),
            vt::kCVReturnSuccess);
  ASSERT_EQ(vt::CVPixelBufferLockBaseAddress(buffer, 0), vt::kCVReturnSuccess);
  for (size_t plane = 0; plane < 2; ++plane) {
    auto* base = static_cast<uint8_t*>(vt::CVPixelBufferGetBaseAddressOfPlane(buffer, plane));
    ASSERT_NE(base, nullptr);
    // Plane bases are 16-byte aligned. The fill writes height times stride bytes, so each row's
    // padding up to the stride must belong to the buffer too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 16, 0u);
    // Every row is writable over its whole stride.
    const size_t stride = vt::CVPixelBufferGetBytesPerRowOfPlane(buffer, plane);
    std::fill(base, base + stride * vt::CVPixelBufferGetHeightOfPlane(buffer, plane), 0x5a);
  }
  EXPECT_EQ(vt::CVPixelBufferUnlockBaseAddress(buffer, 0), vt::kCVReturnSuccess);
  EXPECT_NE(vt::CVPixelBufferGetBaseAddressOfPlane(buffer, 0), nullptr);  // still locked once
  EXPECT_EQ(vt::CVPixelBufferUnlockBaseAddress(buffer, 0), vt::kCVReturnSuccess);
  EXPECT_EQ(vt::CVPixelBufferGetBaseAddressOfPlane(buffer, 0), nullptr);

  // Release clears the handle it is given, while the retained handle keeps the buffer alive and
  // readable.
  vt::CVBufferRef retained = vt::CVBufferRetain(buffer);
  vt::CVBufferRelease(buffer);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(vt::CVPixelBufferGetWidth(retained), 7u);

  // A zero width yields no buffer, and locking a null buffer is an invalid argument.
  EXPECT_EQ(vt::CVPixelBuffer::createBiPlanar(vt::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange,
                                              0, 5),
            nullptr);
  EXPECT_EQ(vt::CVPixelBufferLockBaseAddress(nullptr, 0), vt::kCVReturnInvalidArgument);
}

}  // namespace
