// The decoder's next reference picture, found through a get_buffer2 wrapper: the wrapper sees
// every picture buffer in allocation (decode) order with the decoder's own word on whether other
// pictures will refer to it, keeps a reference to the buffers of the latest reference picture,
// and remembers for each picture which reference was the latest when it was allocated. A
// picture that leaves the decoder is matched to its allocation by its first plane.
//
// Rules, by family:
//  - H.263 family, H.261, RealVideo, VC-1: a non-reference picture carries the latest reference
//    of its allocation (for a B picture the anchor after it, for a disposable picture the one it
//    was predicted from); a reference picture carries none.
//  - MPEG-1/2: a non-reference (B) picture as above; a reference picture that is output carries
//    the latest reference when that is another picture (the reference just completed, when the
//    stream delays its references behind B pictures).
//  - H.264 without frame threads: the first picture of reference list 1 of the latest B slice
//    decoded (h264_ref_model.h), whichever picture is output and also when none is; with frame
//    threads, none (the workers decode packets out of step with the calls).
//  - Every other decoder: none.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "avdecoder/decoder_family.h"
#include "avdecoder/h264_ref_model.h"

namespace velk {

// Planes of one picture, kept alive by references to its buffers.
struct TrackedPicture {
  explicit TrackedPicture(const AVFrame* frame);
  ~TrackedPicture();
  TrackedPicture(const TrackedPicture&) = delete;
  TrackedPicture& operator=(const TrackedPicture&) = delete;

  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  AVBufferRef* buffers[AV_NUM_DATA_POINTERS] = {};
};

class ReferenceTracker {
 public:
  explicit ReferenceTracker(AVCodecID codec_id) : family_(decoderFamilyOf(codec_id)) {}
  ReferenceTracker(const ReferenceTracker&) = delete;
  ReferenceTracker& operator=(const ReferenceTracker&) = delete;

  // Puts the wrapper in front of ctx's get_buffer2 (ctx->opaque then points to this tracker).
  // Call before the first packet is sent; the tracker must outlive ctx's decoding.
  void install(AVCodecContext* ctx);
  // Forgets every picture (the decoder was flushed).
  void reset();
  // Around each packet the decoder takes (H.264 reads the packet's slice headers before and
  // learns the picture allocated for it after).
  void beforeSend(const AVCodecContext* ctx, const AVPacket* pkt);
  void afterSend();
  // The next reference picture to hand out with `output` (null when no picture came out of the
  // decode call). Null when the family's rule gives none.
  std::shared_ptr<TrackedPicture> nextReferenceFor(const AVFrame* output);

 private:
  struct Allocation {
    const uint8_t* first_plane = nullptr;
    bool reference = false;
    std::shared_ptr<TrackedPicture> latest_reference;  // when it was allocated
  };
  // Allocations remembered for matching; more pictures than this are never in flight.
  static constexpr size_t kRememberedAllocations = 48;

  static int getBuffer2(AVCodecContext* ctx, AVFrame* frame, int flags);
  void allocated(const AVFrame* frame, bool reference);

  const DecoderFamily family_;
  int (*inner_get_buffer2_)(AVCodecContext*, AVFrame*, int) = nullptr;
  // Guards the two fields below: with frame threads the decoder's workers allocate.
  std::mutex mutex_;
  std::shared_ptr<TrackedPicture> latest_reference_;
  std::deque<Allocation> allocations_;  // oldest first
  // H.264 only, used on the decoding thread (the model is off under frame threads).
  h264::RefListModel h264_model_;
  bool h264_extradata_loaded_ = false;
  std::shared_ptr<TrackedPicture> h264_allocated_;  // during the current packet; under mutex_
};

}  // namespace velk
