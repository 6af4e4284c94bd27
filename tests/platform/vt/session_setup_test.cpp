/*
 * Checks that VTDecompressionSessionCreate refuses each of these with its own status and leaves
 * the session null: a missing format, a missing or empty callback, an unsupported output format, a
 * negative width and an unavailable decoder. It also checks that default settings are accepted. A
 * second test shows that decoding a null sample on a live session is a parameter error. An
 * invalidated or null session answers kVTInvalidSessionErr to decode and wait, and keeps no frame
 * reference.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/vt/vt.h"

namespace vt = velk::platform::vt;

namespace {

// A 64 x 48 H.264 format description built from a fixed avcC atom; callers check it for null.
vt::CMFormatDescriptionRef description() {
  const std::vector<uint8_t> atom{1,    0x42, 0x00, 0x1e, 0xff, 0xe1, 0, 4, 0x67,
                                  0x42, 0x00, 0x1e, 1,    0,    2,    0x68, 0xce};
  vt::CMFormatDescriptionRef out;
  vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
      vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, 64, 48, vt::kAvcCAtomType, atom.data(),
      atom.size(), nullptr, &out);
  return out;
}

// A callback that drops every frame, with a null refcon, for tests that only exercise setup.
vt::VTDecompressionOutputCallbackRecord ignoringCallback() {
  return {[](void*, const vt::FrameRefCon&, vt::OSStatus, vt::VTDecodeInfoFlags,
             const vt::CVImageBufferRef&, vt::CMTime, vt::CMTime) {},
          nullptr};
}

TEST(SessionSetup, RefusalsLeaveNoSession) {
  const auto format = description();
  ASSERT_NE(format, nullptr);
  const auto callback = ignoringCallback();
  // Value-initialised, so it holds no function and counts as an empty callback.
  const vt::VTDecompressionOutputCallbackRecord no_callback{};
  struct Case {
    const char* what;
    vt::CMFormatDescriptionRef format;
    vt::CVPixelBufferAttributes attributes;
    const vt::VTDecompressionOutputCallbackRecord* callback;
    bool decoder_available;
    vt::OSStatus status;
  };
  const vt::OSType nv12 = vt::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange;
  const Case cases[] = {
      {"no format", nullptr, {nv12, 64, 48}, &callback, true, vt::kVTParameterErr},
      {"no callback record", format, {nv12, 64, 48}, nullptr, true, vt::kVTParameterErr},
      {"empty callback", format, {nv12, 64, 48}, &no_callback, true, vt::kVTParameterErr},
      {"RGB output", format, {vt::fourCharCode("BGRA"), 64, 48}, &callback, true,
       vt::kVTPixelTransferNotSupportedErr},
      {"full-range output", format, {vt::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange, 0, 0},
       &callback, true, vt::kVTPixelTransferNotSupportedErr},
      {"negative width", format, {nv12, -8, 48}, &callback, true, vt::kVTParameterErr},
      {"no decoder on this device", format, {nv12, 64, 48}, &callback, false,
       vt::kVTCouldNotFindVideoDecoderErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Decoder availability is global state, so each case sets it and it is set back to true after
    // the loop.
    vt::setVideoDecoderAvailable(c.decoder_available);
    vt::VTDecompressionSessionRef session;
    EXPECT_EQ(vt::VTDecompressionSessionCreate(vt::kCFAllocatorDefault, c.format, nullptr,
                                               &c.attributes, c.callback, &session),
              c.status);
    // A refused create must leave the output null, not a half-built session.
    EXPECT_EQ(session, nullptr);
  }
  vt::setVideoDecoderAvailable(true);
  vt::VTDecompressionSessionRef session;
  // Null pixel buffer attributes are accepted.
  EXPECT_EQ(vt::VTDecompressionSessionCreate(vt::kCFAllocatorDefault, format, nullptr, nullptr,
                                             &callback, &session),
            vt::noErr);
  EXPECT_NE(session, nullptr);
}

TEST(SessionSetup, InvalidatedOrNullSessionRefusesWork) {
  const auto callback = ignoringCallback();
  vt::VTDecompressionSessionRef session;
  ASSERT_EQ(vt::VTDecompressionSessionCreate(vt::kCFAllocatorDefault, description(), nullptr,
                                             nullptr, &callback, &session),
            vt::noErr);
  std::vector<uint8_t> data{0, 0, 0, 1, 0x09};
  vt::CMBlockBufferRef block;
  vt::CMBlockBufferCreateWithMemoryBlock(vt::kCFAllocatorDefault, data.data(), data.size(),
                                         vt::kCFAllocatorNull, nullptr, 0, data.size(), 0, &block);
  vt::CMSampleBufferRef sample;
  vt::CMSampleBufferCreate(vt::kCFAllocatorDefault, block, true, nullptr, nullptr, nullptr, 1, 0,
                           nullptr, 0, nullptr, &sample);
  // On a live session a missing sample is a parameter error, not a session error.
  EXPECT_EQ(vt::VTDecompressionSessionDecodeFrame(session, nullptr, 0, nullptr, nullptr),
            vt::kVTParameterErr);

  vt::VTDecompressionSessionInvalidate(session);
  vt::VTDecompressionSessionInvalidate(session);  // twice is harmless
  auto reference = std::make_shared<int>(1);
  // Set to a non-zero value so the check below shows that the refused decode clears it.
  vt::VTDecodeInfoFlags info = 7;
  EXPECT_EQ(vt::VTDecompressionSessionDecodeFrame(session, sample, 0, reference, &info),
            vt::kVTInvalidSessionErr);
  EXPECT_EQ(info, 0u);
  EXPECT_EQ(reference.use_count(), 1);  // not kept by a dead session
  EXPECT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(session), vt::kVTInvalidSessionErr);
  // A null session gets the same status as an invalidated one.
  EXPECT_EQ(vt::VTDecompressionSessionDecodeFrame(nullptr, sample, 0, nullptr, nullptr),
            vt::kVTInvalidSessionErr);
  EXPECT_EQ(vt::VTDecompressionSessionWaitForAsynchronousFrames(nullptr), vt::kVTInvalidSessionErr);
  // Invalidating a null session is expected to simply return.
  vt::VTDecompressionSessionInvalidate(nullptr);
}

}  // namespace
