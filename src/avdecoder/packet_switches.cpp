/*
 * Sets the video decoder's discard settings for each packet from the two switches, choosing by
 * codec family whether non-reference pictures may be dropped and whether H.264 deblocking is
 * skipped. Both fields are written on every call, so a packet with a switch on puts back the
 * default that an earlier packet changed.
 */
#include "avdecoder/packet_switches.h"

#include "avdecoder/decoder_family.h"
#include "avdecoder/decoder_handle.h"
#include "avdecoder/h264_nal.h"
#include "avdecoder/h264_slice.h"

namespace velk {

namespace {

// True when this packet's non-reference pictures may be discarded. Under frame threads the answer
// is always false; for H.264 it depends on the packet's own first slice.
bool dropsBPictures(const AVCodecContext* ctx, DecoderFamily family, const AVPacket* pkt) {
  if (ctx->active_thread_type & FF_THREAD_FRAME) return false;
  switch (family) {
    case DecoderFamily::kH263:
    case DecoderFamily::kH261:
    case DecoderFamily::kRealVideo:
    case DecoderFamily::kVc1:
      return true;
    case DecoderFamily::kH264: {
      // An empty packet has no slice to inspect, so nothing is dropped.
      if (!pkt->data || pkt->size <= 0) return false;
      // avcC extradata means length-prefixed packets; without it they carry start codes.
      const int length_size =
          ctx->extradata ? h264::avcCNalLengthSize(ctx->extradata, size_t(ctx->extradata_size)) : 0;
      return h264::packetIsNonReferenceB(pkt->data, size_t(pkt->size), length_size);
    }
    default:
      return false;
  }
}

}  // namespace

void applyPacketSwitches(DecoderHandle* h, const AVPacket* pkt, int decodebframe,
                         int deblockenabled) {
  if (!h || !h->video_ctx || !pkt) return;
  AVCodecContext* ctx = h->video_ctx;
  const DecoderFamily family = decoderFamilyOf(h->video_codec_id);
  ctx->skip_frame = !decodebframe && dropsBPictures(ctx, family, pkt) ? AVDISCARD_NONREF
                                                                       : AVDISCARD_DEFAULT;
  // Only H.264 gets the loop-filter skip; every other family is reset to the default.
  ctx->skip_loop_filter = !deblockenabled && family == DecoderFamily::kH264 ? AVDISCARD_ALL
                                                                            : AVDISCARD_DEFAULT;
}

}  // namespace velk
