// Decompression sessions: compressed H.264 frames in, bi-planar 4:2:0 pictures out through an
// output callback. Backed by libavcodec's software H.264 decoder.
//
// Decoding is synchronous: callbacks run on the thread that calls
// VTDecompressionSessionDecodeFrame or VTDecompressionSessionWaitForAsynchronousFrames, before
// that call returns, while the session is held. Pictures come out in presentation order; the
// decoder holds back as many as the stream's reordering needs, so a frame's callback may come
// during a later decode call or during the wait.
//
// Every frame that a decode call accepts (result noErr) gets exactly one callback: with its
// picture, or with a null picture and kVTDecodeInfo_FrameDropped when the caller asked for
// kVTDecodeFrame_DoNotOutputFrame, when its data holds no slice (parameter sets, SEI: called
// back at once), or when the decoder never gives its picture back (a second field, a picture
// before the stream's first key frame: called back once 32 later frames were sent, or at the
// wait). A frame that a decode call refuses gets no callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vt/format_description.h"
#include "platform/vt/pixel_buffer.h"
#include "platform/vt/sample_buffer.h"
#include "platform/vt/types.h"

namespace velk::platform::vt {

using VTDecodeFrameFlags = uint32_t;
using VTDecodeInfoFlags = uint32_t;
// DoNotOutputFrame decodes the frame (it still serves as a reference) and calls it back without
// its picture. The others are accepted as hints: decoding is always synchronous and in
// presentation order, and kVTDecodeInfo_Asynchronous is never reported.
constexpr VTDecodeFrameFlags kVTDecodeFrame_EnableAsynchronousDecompression = 1u << 0;
constexpr VTDecodeFrameFlags kVTDecodeFrame_DoNotOutputFrame = 1u << 1;
constexpr VTDecodeFrameFlags kVTDecodeFrame_1xRealTimePlayback = 1u << 2;
constexpr VTDecodeFrameFlags kVTDecodeFrame_EnableTemporalProcessing = 1u << 3;
constexpr VTDecodeInfoFlags kVTDecodeInfo_Asynchronous = 1u << 0;
constexpr VTDecodeInfoFlags kVTDecodeInfo_FrameDropped = 1u << 1;

// The caller's reference for one frame, handed back with its picture. The session keeps it
// until that frame's callback has run (or the session is invalidated), so the caller may drop
// its own reference when the decode call returns.
using FrameRefCon = std::shared_ptr<const void>;

using VTDecompressionOutputCallback = std::function<void(
    void* decompression_output_refcon, const FrameRefCon& source_frame_refcon, OSStatus status,
    VTDecodeInfoFlags info_flags, const CVImageBufferRef& image_buffer,
    CMTime presentation_time_stamp, CMTime presentation_duration)>;

struct VTDecompressionOutputCallbackRecord {
  VTDecompressionOutputCallback decompressionOutputCallback;
  void* decompressionOutputRefCon = nullptr;
};

// The destination image buffer attributes.
struct CVPixelBufferAttributes {
  OSType pixelFormatType = 0;  // 0 or kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange
  int32_t width = 0;           // pictures are scaled to this width; 0 keeps the decoded width
  int32_t height = 0;          // likewise for the height
};

class VTDecompressionSession;
using VTDecompressionSessionRef = std::shared_ptr<VTDecompressionSession>;

// A session for an H.264 format description. The decoder specification is ignored. Fails with
// kVTParameterErr (no description, callback or out-pointer; a size below 0 or above 16384),
// kVTPixelTransferNotSupportedErr (another destination pixel format),
// kVTCouldNotFindVideoDecoderErr (another codec; no decoder on this device, see
// setVideoDecoderAvailable) or kVTVideoDecoderMalfunctionErr (the decoder did not open).
OSStatus VTDecompressionSessionCreate(CFAllocatorRef allocator,
                                      const CMVideoFormatDescriptionRef& video_format_description,
                                      const void* video_decoder_specification,
                                      const CVPixelBufferAttributes* destination_image_buffer_attributes,
                                      const VTDecompressionOutputCallbackRecord* output_callback,
                                      VTDecompressionSessionRef* decompression_session_out);

// Decodes one frame: NAL units each preceded by a big-endian length of the size the 'avcC'
// record gives. The sample's presentation time and duration come back with its picture.
// Refusals: kVTInvalidSessionErr (invalidated), kVTParameterErr (no sample; called from this
// session's own callback), kVTFormatDescriptionChangeNotSupportedErr (the sample carries another
// configuration), kVTVideoDecoderBadDataErr (empty data, a length that runs past the data or a
// length prefix cut off, or data the decoder rejects).
OSStatus VTDecompressionSessionDecodeFrame(VTDecompressionSessionRef session,
                                           const CMSampleBufferRef& sample_buffer,
                                           VTDecodeFrameFlags decode_flags,
                                           FrameRefCon source_frame_refcon,
                                           VTDecodeInfoFlags* info_flags_out);

// Delivers every frame the decoder still holds, then resets it: libavcodec can give back held
// pictures only by ending its stream, so decoding resumes at the next key frame.
OSStatus VTDecompressionSessionWaitForAsynchronousFrames(VTDecompressionSessionRef session);

// Ends the session: once this returns no callback runs, held frames and references are
// released, and later calls fail with kVTInvalidSessionErr. From inside the session's own
// callback it takes effect when the running call returns, and no further callback runs.
void VTDecompressionSessionInvalidate(VTDecompressionSessionRef session);

// The null backend: while false, session creation fails as on a device without the decoder.
// True by default; tests switch it.
void setVideoDecoderAvailable(bool available);

}  // namespace velk::platform::vt
