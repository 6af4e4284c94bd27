/*
 * Wraps the decoder's get_buffer2 so that each picture allocation reaches allocated(), which
 * records the latest reference at that moment; nextReferenceFor later matches an output frame to
 * its allocation by its first plane pointer. H.264 follows a different path: beforeSend splits the
 * packet into NAL units for the reference-list model, and afterSend gives the model the picture
 * allocated during that packet. mutex_ guards the shared state, because decoder workers may
 * allocate on other threads.
 */
#include "avdecoder/reference_tracker.h"

#include <vector>

#include "avdecoder/h264_nal.h"

namespace velk {

TrackedPicture::TrackedPicture(const AVFrame* frame) {
  for (int i = 0; i < 3; ++i) planes[i] = frame->data[i];
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    // Each present buffer gets its own reference, so the planes stay valid after the decoder
    // releases the frame; a failed av_buffer_ref leaves a null slot.
    if (frame->buf[i]) buffers[i] = av_buffer_ref(frame->buf[i]);
  }
}

TrackedPicture::~TrackedPicture() {
  for (AVBufferRef*& b : buffers) av_buffer_unref(&b);
}

void ReferenceTracker::install(AVCodecContext* ctx) {
  // Installing twice returns early, so the wrapper never wraps itself, which would recurse
  // forever.
  if (!ctx || ctx->get_buffer2 == &ReferenceTracker::getBuffer2) return;
  inner_get_buffer2_ = ctx->get_buffer2 ? ctx->get_buffer2 : avcodec_default_get_buffer2;
  ctx->opaque = this;
  ctx->get_buffer2 = &ReferenceTracker::getBuffer2;
}

int ReferenceTracker::getBuffer2(AVCodecContext* ctx, AVFrame* frame, int flags) {
  auto* self = static_cast<ReferenceTracker*>(ctx->opaque);
  int r = self->inner_get_buffer2_(ctx, frame, flags);
  // Only successful allocations with a first plane are recorded; the flag is the decoder's own
  // statement that the picture will be referenced.
  if (r >= 0 && frame->data[0]) self->allocated(frame, (flags & AV_GET_BUFFER_FLAG_REF) != 0);
  return r;
}

void ReferenceTracker::allocated(const AVFrame* frame, bool reference) {
  if (family_ == DecoderFamily::kOther) return;
  std::lock_guard lock(mutex_);
  if (family_ == DecoderFamily::kH264) {
    // Only the last picture allocated during the current packet is kept; afterSend hands it to the
    // model.
    h264_allocated_ = std::make_shared<TrackedPicture>(frame);
    return;
  }
  allocations_.push_back(Allocation{frame->data[0], reference, latest_reference_});
  // At most 48 entries are kept; the oldest is dropped first.
  if (allocations_.size() > kRememberedAllocations) allocations_.pop_front();
  if (reference) {
    // A failed reference (out of memory) leaves no latest reference rather than a wrong one.
    latest_reference_ = std::make_shared<TrackedPicture>(frame);
    if (!latest_reference_->buffers[0]) latest_reference_.reset();
  }
}

void ReferenceTracker::reset() {
  std::lock_guard lock(mutex_);
  latest_reference_.reset();
  allocations_.clear();
  h264_model_.reset();
  h264_allocated_.reset();
}

void ReferenceTracker::beforeSend(const AVCodecContext* ctx, const AVPacket* pkt) {
  if (family_ != DecoderFamily::kH264 || !h264_model_.enabled()) return;
  std::lock_guard lock(mutex_);
  h264_allocated_.reset();
  if (ctx->active_thread_type & FF_THREAD_FRAME) {
    // Frame threads still step the model, but with no units.
    h264_model_.beforeDecode({});  // no picture to learn from this call
    return;
  }
  const int length_size =
      ctx->extradata ? h264::avcCNalLengthSize(ctx->extradata, size_t(ctx->extradata_size)) : 0;
  // Extradata is read once, on the first packet, even when it is absent.
  if (!h264_extradata_loaded_) {
    h264_extradata_loaded_ = true;
    if (ctx->extradata) h264_model_.loadExtradata(ctx->extradata, size_t(ctx->extradata_size));
  }
  std::vector<h264::NalUnit> units;
  // A length size of 0 means there is no avcC extradata, so the packet uses Annex B start codes.
  if (length_size == 0) {
    units = h264::splitAnnexB(pkt->data, size_t(pkt->size));
  } else {
    h264::splitLengthPrefixed(pkt->data, size_t(pkt->size), length_size, &units);
  }
  h264_model_.beforeDecode(units);
}

void ReferenceTracker::afterSend() {
  if (family_ != DecoderFamily::kH264) return;
  std::lock_guard lock(mutex_);
  h264_model_.afterDecode(std::move(h264_allocated_));
  // The moved-from pointer is reset, so the next packet starts with no picture.
  h264_allocated_.reset();
}

std::shared_ptr<TrackedPicture> ReferenceTracker::nextReferenceFor(const AVFrame* output) {
  if (family_ == DecoderFamily::kH264) {
    std::lock_guard lock(mutex_);
    return h264_model_.enabled() ? h264_model_.latestList1First() : nullptr;
  }
  if (!output || !output->data[0]) return nullptr;
  std::lock_guard lock(mutex_);
  // Newest first: a buffer that has been freed and handed out again matches its latest use.
  for (auto it = allocations_.rbegin(); it != allocations_.rend(); ++it) {
    if (it->first_plane != output->data[0]) continue;
    Allocation a = std::move(*it);
    // std::next(it).base() is the forward iterator to the same element that it points to.
    allocations_.erase(std::next(it).base());
    if (!a.reference) return a.latest_reference;
    // For MPEG-1/2, a reference picture that is output carries the latest reference when that
    // reference is a different picture.
    if (family_ == DecoderFamily::kMpeg12 && latest_reference_ &&
        latest_reference_->planes[0] != output->data[0]) {
      return latest_reference_;
    }
    return nullptr;
  }
  return nullptr;
}

}  // namespace velk
