/*
 * Provides a decompression session over libavcodec's H.264 decoder. Each decodeFrame copies the
 * sample into a packet whose pts is a sequence number, records the caller's refcon and timing in
 * held_ under that number and drains every picture ready; deliverPicture finds the held frame by
 * pts, converts to NV12 and calls the output callback. Frames that yield no picture are reported
 * dropped, and each entry leaves held_ when its callback is given or it is discarded, so no frame
 * gets two callbacks. Work runs under mutex_ with callbacks inside the calls; invalidate from a
 * callback only sets a flag that finishCall acts on when the outer call returns.
 */
#include "platform/vt/decompression_session.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

#include "platform/vt/avc_config.h"
#include "platform/vt/nv12_converter.h"

namespace velk::platform::vt {
namespace {

// Cleared by setVideoDecoderAvailable; checked only when a session is created.
std::atomic<bool> g_decoder_available{true};

// A valid stream keeps at most 16 pictures for reordering; a frame still held after this many
// later ones were sent will never be given back (a second field, a picture before the first
// key frame).
constexpr size_t kMaxHeldFrames = 32;

constexpr int32_t kMaxDimension = 16384;

}  // namespace

class VTDecompressionSession {
 public:
  VTDecompressionSession(CMFormatDescriptionRef format, CVPixelBufferAttributes attributes,
                         VTDecompressionOutputCallbackRecord output)
      : format_(std::move(format)), attributes_(attributes), output_(std::move(output)) {}
  ~VTDecompressionSession() { teardown(); }
  VTDecompressionSession(const VTDecompressionSession&) = delete;
  VTDecompressionSession& operator=(const VTDecompressionSession&) = delete;

  OSStatus open();
  OSStatus decodeFrame(const CMSampleBufferRef& sample, VTDecodeFrameFlags flags,
                       FrameRefCon refcon);
  OSStatus waitForAsynchronousFrames();
  void invalidate();

 private:
  // A frame sent to the decoder whose callback has not run yet.
  struct HeldFrame {
    FrameRefCon refcon;
    CMTime pts;
    CMTime duration;
    VTDecodeFrameFlags flags;
  };

  // deliver records the thread around each callback; a decode or wait call from there would block
  // on the held mutex, so those calls refuse it instead.
  bool inOwnCallback() const { return callback_thread_.load() == std::this_thread::get_id(); }
  void receiveFrames();
  void deliverPicture(const AVFrame& frame);
  void dropHeld(int64_t sequence);
  void deliver(const HeldFrame& held, OSStatus status, VTDecodeInfoFlags info,
               const CVImageBufferRef& image);
  void finishCall();
  void teardown();

  const CMFormatDescriptionRef format_;
  const CVPixelBufferAttributes attributes_;
  const VTDecompressionOutputCallbackRecord output_;

  // Held through every public call, callbacks included; guards every field below it.
  std::mutex mutex_;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  Nv12Converter converter_;
  // Frames sent and not yet called back, by sequence number. The sequence number travels
  // through the decoder as the packet's pts, which the decoder copies to the picture.
  std::map<int64_t, HeldFrame> held_;
  int64_t next_sequence_ = 0;
  bool invalidated_ = false;
  // The thread inside one of this session's callbacks (read without the mutex for re-entry).
  std::atomic<std::thread::id> callback_thread_{};
};

// On a failed step the objects already made stay in the fields and are freed by teardown in the
// destructor.
OSStatus VTDecompressionSession::open() {
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!decoder) return kVTCouldNotFindVideoDecoderErr;
  codec_ = avcodec_alloc_context3(decoder);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (!codec_ || !packet_ || !frame_) return kVTAllocationFailedErr;
  const auto& avcc = format_->avcC();
  // libavcodec needs zeroed padding after extradata, hence the extra AV_INPUT_BUFFER_PADDING_SIZE
  // bytes from av_mallocz.
  codec_->extradata = static_cast<uint8_t*>(av_mallocz(avcc.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!codec_->extradata) return kVTAllocationFailedErr;
  std::memcpy(codec_->extradata, avcc.data(), avcc.size());
  codec_->extradata_size = int(avcc.size());
  codec_->width = format_->dimensions().width;
  codec_->height = format_->dimensions().height;
  // One thread: each picture is ready as soon as the decoder's reordering allows, and the
  // callbacks run inside the calls as on the platform.
  codec_->thread_count = 1;
  if (avcodec_open2(codec_, decoder, nullptr) < 0) return kVTVideoDecoderMalfunctionErr;
  return noErr;
}

OSStatus VTDecompressionSession::decodeFrame(const CMSampleBufferRef& sample,
                                             VTDecodeFrameFlags flags, FrameRefCon refcon) {
  if (inOwnCallback()) return kVTParameterErr;
  std::lock_guard lock(mutex_);
  if (invalidated_ || !codec_) return kVTInvalidSessionErr;
  if (!sample || !sample->dataBuffer()) return kVTParameterErr;
  const auto& sample_format = sample->formatDescription();
  // A sample with no format description, the session's own, or one with identical avcC bytes
  // passes.
  if (sample_format && sample_format != format_ && sample_format->avcC() != format_->avcC())
    return kVTFormatDescriptionChangeNotSupportedErr;
  const uint8_t* data = sample->dataBuffer()->data();
  const size_t size = sample->dataBuffer()->length();
  if (!nalUnitLengthsValid(data, size, format_->config().nal_length_size) ||
      size > size_t(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
    return kVTVideoDecoderBadDataErr;

  av_packet_unref(packet_);
  // The packet gets its own padded copy of the sample.
  if (av_new_packet(packet_, int(size)) < 0) return kVTAllocationFailedErr;
  std::memcpy(packet_->data, data, size);
  const int64_t sequence = next_sequence_++;
  packet_->pts = packet_->dts = sequence;
  const CMSampleTimingInfo& timing = sample->timing();
  // Recorded before sending so a picture delivered during receiveFrames finds its entry.
  held_[sequence] = HeldFrame{std::move(refcon), timing.presentationTimeStamp, timing.duration,
                              flags};

  const int sent = avcodec_send_packet(codec_, packet_);
  av_packet_unref(packet_);
  // Earlier pictures are drained first; this frame then gets a dropped callback.
  if (sent == AVERROR_INVALIDDATA && !containsSlice(data, size, format_->config().nal_length_size)) {
    // No slice at all (parameter sets, SEI): libavcodec reports an error, but the units were
    // taken in and there simply is no picture.
    receiveFrames();
    dropHeld(sequence);
    finishCall();
    return noErr;
  }
  // Pictures of earlier frames may still come out, so the decoder is drained.
  if (sent < 0) {
    // Refused: no callback for this frame, even if a part of a picture came from it.
    held_.erase(sequence);
    receiveFrames();
    finishCall();
    return sent == AVERROR(ENOMEM) ? kVTAllocationFailedErr : kVTVideoDecoderBadDataErr;
  }
  receiveFrames();
  while (held_.size() > kMaxHeldFrames && !invalidated_) dropHeld(held_.begin()->first);
  finishCall();
  return noErr;
}

OSStatus VTDecompressionSession::waitForAsynchronousFrames() {
  if (inOwnCallback()) return kVTParameterErr;
  std::lock_guard lock(mutex_);
  if (invalidated_ || !codec_) return kVTInvalidSessionErr;
  // A null packet asks the decoder for all remaining pictures; whatever is still held is reported
  // dropped in sequence order, and the flush lets decoding start again.
  if (avcodec_send_packet(codec_, nullptr) == 0) receiveFrames();
  while (!held_.empty() && !invalidated_) dropHeld(held_.begin()->first);
  if (codec_) avcodec_flush_buffers(codec_);
  finishCall();
  return noErr;
}

// From outside, the lock waits for a call in progress; later calls return kVTInvalidSessionErr.
// Teardown runs again in the destructor, where the free calls find null pointers.
void VTDecompressionSession::invalidate() {
  if (inOwnCallback()) {
    // The call that runs this callback holds the mutex and tears down when it returns.
    invalidated_ = true;
    return;
  }
  std::lock_guard lock(mutex_);
  invalidated_ = true;
  teardown();
}

void VTDecompressionSession::receiveFrames() {
  // Stops at the first result other than a picture, or once a callback invalidated the session.
  while (!invalidated_ && avcodec_receive_frame(codec_, frame_) == 0) {
    deliverPicture(*frame_);
    av_frame_unref(frame_);
  }
}

void VTDecompressionSession::deliverPicture(const AVFrame& frame) {
  const auto it = held_.find(frame.pts);
  if (it == held_.end()) return;  // from a refused or already dropped frame
  const HeldFrame held = std::move(it->second);
  held_.erase(it);
  // A frame the caller asked not to output is reported dropped without conversion; a failed
  // conversion reports an error with no image.
  if (held.flags & kVTDecodeFrame_DoNotOutputFrame) {
    deliver(held, noErr, kVTDecodeInfo_FrameDropped, nullptr);
    return;
  }
  const CVPixelBufferRef picture = converter_.convert(
      frame, kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange, attributes_.width,
      attributes_.height);
  if (!picture) {
    deliver(held, kVTPixelTransferNotSupportedErr, 0, nullptr);
    return;
  }
  deliver(held, noErr, 0, picture);
}

void VTDecompressionSession::dropHeld(int64_t sequence) {
  const auto it = held_.find(sequence);
  if (it == held_.end()) return;
  const HeldFrame held = std::move(it->second);
  held_.erase(it);
  deliver(held, noErr, kVTDecodeInfo_FrameDropped, nullptr);
}

void VTDecompressionSession::deliver(const HeldFrame& held, OSStatus status,
                                     VTDecodeInfoFlags info, const CVImageBufferRef& image) {
  // Nothing is called back after invalidation.
  if (invalidated_ || !output_.decompressionOutputCallback) return;
  callback_thread_.store(std::this_thread::get_id());
  output_.decompressionOutputCallback(output_.decompressionOutputRefCon, held.refcon, status, info,
                                      image, held.pts, held.duration);
  callback_thread_.store(std::thread::id());
}

void VTDecompressionSession::finishCall() {
  if (invalidated_) teardown();
}

void VTDecompressionSession::teardown() {
  avcodec_free_context(&codec_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  // Entries still held get no callback.
  held_.clear();
}

OSStatus VTDecompressionSessionCreate(CFAllocatorRef /*allocator*/,
                                      const CMVideoFormatDescriptionRef& video_format_description,
                                      const void* /*video_decoder_specification*/,
                                      const CVPixelBufferAttributes* destination_image_buffer_attributes,
                                      const VTDecompressionOutputCallbackRecord* output_callback,
                                      VTDecompressionSessionRef* decompression_session_out) {
  if (!decompression_session_out) return kVTParameterErr;
  // Reset first so every failure leaves the output empty.
  decompression_session_out->reset();
  if (!video_format_description || !output_callback ||
      !output_callback->decompressionOutputCallback)
    return kVTParameterErr;
  if (video_format_description->codecType() != kCMVideoCodecType_H264 ||
      !g_decoder_available.load())
    return kVTCouldNotFindVideoDecoderErr;
  CVPixelBufferAttributes attributes;
  if (destination_image_buffer_attributes) attributes = *destination_image_buffer_attributes;
  // 0 and NV12 are accepted; pictures are always NV12.
  if (attributes.pixelFormatType != 0 &&
      attributes.pixelFormatType != kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange)
    return kVTPixelTransferNotSupportedErr;
  if (attributes.width < 0 || attributes.height < 0 || attributes.width > kMaxDimension ||
      attributes.height > kMaxDimension)
    return kVTParameterErr;
  auto session = std::make_shared<VTDecompressionSession>(video_format_description, attributes,
                                                          *output_callback);
  const OSStatus status = session->open();
  // On failure the session is destroyed here, and its destructor frees what open made.
  if (status != noErr) return status;
  *decompression_session_out = std::move(session);
  return noErr;
}

OSStatus VTDecompressionSessionDecodeFrame(VTDecompressionSessionRef session,
                                           const CMSampleBufferRef& sample_buffer,
                                           VTDecodeFrameFlags decode_flags,
                                           FrameRefCon source_frame_refcon,
                                           VTDecodeInfoFlags* info_flags_out) {
  // Per-frame information goes through the callback; this is always 0.
  if (info_flags_out) *info_flags_out = 0;
  if (!session) return kVTInvalidSessionErr;
  return session->decodeFrame(sample_buffer, decode_flags, std::move(source_frame_refcon));
}

OSStatus VTDecompressionSessionWaitForAsynchronousFrames(VTDecompressionSessionRef session) {
  if (!session) return kVTInvalidSessionErr;
  return session->waitForAsynchronousFrames();
}

void VTDecompressionSessionInvalidate(VTDecompressionSessionRef session) {
  if (session) session->invalidate();
}

// Affects only sessions created later.
void setVideoDecoderAvailable(bool available) { g_decoder_available.store(available); }

}  // namespace velk::platform::vt
