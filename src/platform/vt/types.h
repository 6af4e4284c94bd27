// Value types shared by the video decoding stand-in: status codes, four-character codes,
// allocators and media times, named as the platform's frameworks name them.
#pragma once

#include <cstdint>
#include <limits>

namespace velk::platform::vt {

using OSStatus = int32_t;
using OSType = uint32_t;
using FourCharCode = uint32_t;
using CMVideoCodecType = FourCharCode;
using CVReturn = int32_t;

// 'abcd' as a big-endian four-character code.
constexpr FourCharCode fourCharCode(const char (&code)[5]) {
  return (FourCharCode(uint8_t(code[0])) << 24) | (FourCharCode(uint8_t(code[1])) << 16) |
         (FourCharCode(uint8_t(code[2])) << 8) | FourCharCode(uint8_t(code[3]));
}

constexpr CMVideoCodecType kCMVideoCodecType_H264 = fourCharCode("avc1");
constexpr FourCharCode kAvcCAtomType = fourCharCode("avcC");
// Bi-planar 4:2:0: a luma plane and an interleaved Cb/Cr plane (NV12), video range.
constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange = fourCharCode("420v");
constexpr OSType kCVPixelFormatType_420YpCbCr8BiPlanarFullRange = fourCharCode("420f");

// Status codes. Zero is success everywhere.
constexpr OSStatus noErr = 0;
constexpr OSStatus kCMFormatDescriptionError_InvalidParameter = -12710;
constexpr OSStatus kCMBlockBufferBadOffsetParameterErr = -12703;
constexpr OSStatus kCMBlockBufferBadLengthParameterErr = -12704;
constexpr OSStatus kCMBlockBufferBadPointerParameterErr = -12705;
constexpr OSStatus kCMSampleBufferError_RequiredParameterMissing = -12731;
constexpr OSStatus kCMSampleBufferError_InvalidEntryCount = -12744;
constexpr OSStatus kVTParameterErr = -12902;
constexpr OSStatus kVTInvalidSessionErr = -12903;
constexpr OSStatus kVTAllocationFailedErr = -12904;
constexpr OSStatus kVTPixelTransferNotSupportedErr = -12905;
constexpr OSStatus kVTCouldNotFindVideoDecoderErr = -12906;
constexpr OSStatus kVTVideoDecoderBadDataErr = -12909;
constexpr OSStatus kVTVideoDecoderMalfunctionErr = -12911;
constexpr OSStatus kVTFormatDescriptionChangeNotSupportedErr = -12916;
constexpr CVReturn kCVReturnSuccess = 0;
constexpr CVReturn kCVReturnError = -6660;
constexpr CVReturn kCVReturnInvalidArgument = -6661;

// Allocators only select behaviour here: the default one, or "none" for memory the caller keeps.
struct CFAllocator {
  int kind;
};
using CFAllocatorRef = const CFAllocator*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;
inline constexpr CFAllocator kCFAllocatorNullInstance{1};
inline constexpr CFAllocatorRef kCFAllocatorNull = &kCFAllocatorNullInstance;

// A rational media time: value / timescale seconds; valid only with kCMTimeFlags_Valid.
constexpr uint32_t kCMTimeFlags_Valid = 1u << 0;
struct CMTime {
  int64_t value = 0;
  int32_t timescale = 0;
  uint32_t flags = 0;
  int64_t epoch = 0;
};
inline constexpr CMTime kCMTimeInvalid{};
constexpr CMTime CMTimeMake(int64_t value, int32_t timescale) {
  return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}
constexpr bool CMTIME_IS_VALID(const CMTime& t) {
  return (t.flags & kCMTimeFlags_Valid) != 0 && t.timescale > 0;
}
// Seconds; NaN for an invalid time.
constexpr double CMTimeGetSeconds(const CMTime& t) {
  return CMTIME_IS_VALID(t) ? double(t.value) / double(t.timescale)
                            : std::numeric_limits<double>::quiet_NaN();
}

struct CMSampleTimingInfo {
  CMTime duration;
  CMTime presentationTimeStamp;
  CMTime decodeTimeStamp;
};

struct CMVideoDimensions {
  int32_t width;
  int32_t height;
};

}  // namespace velk::platform::vt
