// Audio decoding into interleaved signed 16-bit PCM, one frame per call.
#include <cstring>

#include "avdecoder/Pcm_InnerProcess.h"
#include "avdecoder/alllib.h"
#include "avdecoder/decoder_handle.h"

namespace velk {

namespace {

bool isUnsigned8(int fmt) { return fmt == AV_SAMPLE_FMT_U8 || fmt == AV_SAMPLE_FMT_U8P; }

// Widens n unsigned 8-bit samples at the start of `buf` to signed 16-bit, (b - 128) x 256, in
// place: from the last sample down, each write lands at or beyond the byte it replaces.
void widenUnsigned8(uint8_t* buf, int n) {
  for (int i = n - 1; i >= 0; --i) {
    auto v = static_cast<int16_t>((buf[i] - 128) * 256);
    std::memcpy(buf + 2 * i, &v, 2);
  }
}

// Converts the decoded frame into `out`; a frame larger than the capacity is dropped.
int convertFrame(const AVFrame* frame, int16_t* out, int capacity) {
  int converted = swr_output_bytes(frame);
  bool widen = isUnsigned8(frame->format);
  int needed = widen ? converted * 2 : converted;
  if (needed <= 0 || needed > capacity || !out) return 0;
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  int written = 0;
  swr_convert1(bytes, &written, frame);
  if (!widen) return written;
  widenUnsigned8(bytes, written);
  return written * 2;
}

}  // namespace

int FFmpeg_Decode_Audio(DecoderHandle* h, VelkPacket* pkt, int16_t* out, int out_capacity_bytes,
                        sample* s) {
  if (!s) return AVERROR(EINVAL);
  s->outsize = 0;
  s->usedbytes = 0;
  if (!pkt || !pkt->av) return AVERROR(EINVAL);
  AVPacket* p = pkt->av;
  if (!h || !h->audio_ctx || !h->audio_frame) {
    s->usedbytes = p->size;
    return AVERROR(EINVAL);
  }
  AVFrame* frame = h->audio_frame;
  av_frame_unref(frame);

  if (!pkt->sent) {
    if (p->size <= 0) return 0;  // an empty packet would start draining the decoder
    int r = avcodec_send_packet(h->audio_ctx, p);
    if (r == AVERROR(EAGAIN)) {
      // The decoder still holds frames of an earlier packet: hand one over, send this later.
      if (avcodec_receive_frame(h->audio_ctx, frame) == 0) {
        s->outsize = convertFrame(frame, out, out_capacity_bytes);
        return 0;
      }
      s->usedbytes = p->size;
      return r;
    }
    if (r < 0) {
      s->usedbytes = p->size;
      return r;
    }
    pkt->sent = 1;
  }
  int r = avcodec_receive_frame(h->audio_ctx, frame);
  if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
    // Every frame of the packet has been handed out.
    s->usedbytes = p->size > 0 ? p->size : 0;
    return s->usedbytes;
  }
  if (r < 0) {
    s->usedbytes = p->size;
    return r;
  }
  s->outsize = convertFrame(frame, out, out_capacity_bytes);
  return 0;
}

}  // namespace velk
