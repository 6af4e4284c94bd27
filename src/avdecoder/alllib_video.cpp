// Video decoding: one packet in, at most one picture out, over FFmpeg's send/receive API.
#include "avdecoder/alllib.h"
#include "avdecoder/decoder_handle.h"
#include "avdecoder/packet_switches.h"

namespace velk {

namespace {

// Hands one packet (never an empty one) to the video decoder. This is the one place packets
// reach the video decoder, so per-packet decoder settings belong here, before the send.
// The packet is never refused for lack of room: every time the decoder wants a picture taken out
// first, there is one to take (it is kept for the next calls, which hand out one each), so the
// loop ends; a decoder that gave nothing would refuse the packet with its own error.
int sendVideo(DecoderHandle* h, const AVPacket* pkt) {
  for (;;) {
    int r = avcodec_send_packet(h->video_ctx, pkt);
    if (r != AVERROR(EAGAIN)) return r;
    // The decoder holds a picture it wants to hand out first: keep it for the next calls.
    AVFrame* f = av_frame_alloc();
    if (!f) return AVERROR(ENOMEM);
    int rr = avcodec_receive_frame(h->video_ctx, f);
    if (rr < 0) {
      av_frame_free(&f);
      return rr == AVERROR(EAGAIN) ? r : rr;
    }
    h->pending_video.push_back(f);
  }
}

// The next picture, if any: 0 with a picture in `frame`, AVERROR(EAGAIN) or AVERROR_EOF
// without, or a decode error.
int receiveVideo(DecoderHandle* h, AVFrame* frame) {
  if (!h->pending_video.empty()) {
    AVFrame* f = h->pending_video.front();
    h->pending_video.pop_front();
    av_frame_move_ref(frame, f);
    av_frame_free(&f);
    return 0;
  }
  return avcodec_receive_frame(h->video_ctx, frame);
}

// After the end of input: the pictures the decoder still holds (frame threads, reordering).
// The decoder is flushed afterwards so that it accepts packets again.
bool drainVideo(DecoderHandle* h, AVFrame* frame) {
  if (receiveVideo(h, frame) == 0) return true;
  avcodec_send_packet(h->video_ctx, nullptr);
  bool got = avcodec_receive_frame(h->video_ctx, frame) == 0;
  avcodec_flush_buffers(h->video_ctx);
  return got;
}

void fillPicture(const DecoderHandle* h, const AVFrame* frame, yuv2rgb* picture) {
  picture->pix_fmt = frame->format;
  picture->ybuf = frame->data[0];
  picture->ubuf = frame->data[1];
  picture->vbuf = frame->data[2];
  picture->ylinesize = frame->linesize[0];
  picture->width = static_cast<unsigned>(h->video_ctx->width);
  picture->height = static_cast<unsigned>(h->video_ctx->height);
}

bool isDecodeEnd(int r) { return r == AVERROR(EAGAIN) || r == AVERROR_EOF; }

// The tracker of the next reference picture, put in front of the decoder before its first packet.
ReferenceTracker* referenceTracker(DecoderHandle* h) {
  if (!h->reference_tracker) {
    h->reference_tracker = std::make_unique<ReferenceTracker>(h->video_codec_id);
    h->reference_tracker->install(h->video_ctx);
  }
  return h->reference_tracker.get();
}

void attachNextReference(DecoderHandle* h, const AVFrame* output) {
  std::shared_ptr<TrackedPicture> next = referenceTracker(h)->nextReferenceFor(output);
  if (!next) return;
  h->video_future.got_future = 1;
  for (int i = 0; i < 3; ++i) h->video_future.planes[i] = next->planes[i];
  h->video_future.keep = std::move(next);
}

}  // namespace

int FFmpeg_Decode_Video(DecoderHandle* h, VelkPacket* pkt, yuv2rgb* picture) {
  if (!h || !h->video_ctx || !h->video_frame || !pkt || !pkt->av || !picture) {
    return AVERROR(EINVAL);
  }
  AVFrame* frame = h->video_frame;
  av_frame_unref(frame);
  h->video_future = FuturePicture{};
  referenceTracker(h);

  int result = 0;
  if (pkt->av->size > 0) {
    applyPacketSwitches(h, pkt->av, pkt->decodebframe, pkt->deblockenabled);
    h->reference_tracker->beforeSend(h->video_ctx, pkt->av);
    int r = sendVideo(h, pkt->av);
    h->reference_tracker->afterSend();
    result = r < 0 ? r : pkt->av->size;
  }
  int got = 0;
  if (result >= 0) {
    int r = receiveVideo(h, frame);
    if (r == 0) {
      got = 1;
    } else if (!isDecodeEnd(r)) {
      result = r;
    }
  }
  picture->got_yuvframe = got;
  if (got) pkt->av->pts = frame->best_effort_timestamp;
  attachNextReference(h, got ? frame : nullptr);
  fillPicture(h, frame, picture);
  picture->got_future = h->video_future.got_future;
  if (h->video_future.got_future) {
    picture->future_ybuf = h->video_future.planes[0];
    picture->future_ubuf = h->video_future.planes[1];
    picture->future_vbuf = h->video_future.planes[2];
  }
  return result;
}

int FFmpeg_Decode_OneVideo(DecoderHandle* h, yuv2rgb* picture) {
  if (!picture) return AVERROR(EINVAL);
  picture->got_yuvframe = 0;
  if (!h || !h->format || !h->video_ctx || !h->video_frame || !h->probe_packet) {
    return AVERROR(EINVAL);
  }
  AVFrame* frame = h->video_frame;
  AVPacket* pkt = h->probe_packet;
  int last_error = AVERROR(EAGAIN);
  for (int n = 0; n < kOneVideoMaxPackets; ++n) {
    av_packet_unref(pkt);
    int r = av_read_frame(h->format, pkt);
    if (r < 0) {
      av_frame_unref(frame);
      if (!drainVideo(h, frame)) return r;
      picture->got_yuvframe = 1;
      fillPicture(h, frame, picture);
      return 0;
    }
    if (pkt->stream_index != h->video_stream || pkt->size <= 0) continue;
    av_frame_unref(frame);
    applyPacketSwitches(h, pkt, 1, 1);
    int s = sendVideo(h, pkt);
    if (s < 0) {
      last_error = s;  // one broken packet (a cut file) does not end the search
      continue;
    }
    int size = pkt->size;
    r = receiveVideo(h, frame);
    if (r == 0) {
      av_packet_unref(pkt);
      picture->got_yuvframe = 1;
      fillPicture(h, frame, picture);
      return size;
    }
    if (!isDecodeEnd(r)) last_error = r;
  }
  av_packet_unref(pkt);
  return last_error;
}

}  // namespace velk
