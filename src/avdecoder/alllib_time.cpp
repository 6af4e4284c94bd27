// Timestamps to milliseconds, seeking and flushing.
#include "avdecoder/alllib.h"
#include "avdecoder/decoder_handle.h"
#include "avdecoder/keyframe_seek.h"
#include "avdecoder/open_rules.h"

namespace velk {

namespace {

// The chosen stream and time base of a kind: 1 video, 0 audio, anything else subtitle.
bool streamOfKind(const DecoderHandle* h, int which, AVRational* tb) {
  int index;
  if (which == 1) {
    index = h->video_stream;
    *tb = h->video_time_base;
  } else if (which == 0) {
    index = h->audio_stream;
    *tb = h->audio_time_base;
  } else {
    index = h->subtitle_stream;
    *tb = h->subtitle_time_base;
  }
  return index >= 0;
}

int64_t toMs(const DecoderHandle* h, int64_t ts, int which) {
  AVRational tb;
  if (!h || !streamOfKind(h, which, &tb)) return 0;
  return open_rules::timestampToMs(ts, tb.num, tb.den);
}

}  // namespace

int64_t getpts_q2d(DecoderHandle* h, int64_t ts, int64_t* out, int which) {
  int64_t ms = toMs(h, ts, which);
  if (out) *out = ms;
  return ms;
}

int64_t getrealpts(DecoderHandle* h, const VelkPacket* pkt, int64_t* out, int which) {
  int64_t ts = open_rules::kNoTimestamp;
  if (pkt && pkt->av) ts = pkt->av->dts != AV_NOPTS_VALUE ? pkt->av->dts : pkt->av->pts;
  // A missing timestamp neither takes part in the VP8 repair nor becomes the last one seen.
  if (h && which == 1 && ts != AV_NOPTS_VALUE) {
    if (h->video_codec_id == AV_CODEC_ID_VP8) ts = open_rules::vp8Timestamp(ts, h->last_video_ts);
    h->last_video_ts = ts;
  }
  int64_t ms = toMs(h, ts, which);
  if (out) *out = ms;
  return ms;
}

int FFmpeg_Seek_Decoder(DecoderHandle* h, int ms) {
  if (!h || !h->format) return -1;
  int64_t target = open_rules::seekTarget_us(ms, h->start_time_us, h->duration_us);
  // The video resumes at a key frame: land in front of the one at or before the target, so
  // that nothing between it and the target is lost (and a start shows the first picture).
  const int64_t start = h->start_time_us == open_rules::kNoTimestamp ? 0 : h->start_time_us;
  const int result = seekToKeyFrameAtOrBefore(h->format, h->video_ctx ? h->video_stream : -1, target, start);
  h->noteBytesRead();
  return result;
}

void FFmpeg_Flush_Buffers(DecoderHandle* h) {
  if (!h) return;
  if (h->video_ctx) avcodec_flush_buffers(h->video_ctx);
  for (AVFrame*& f : h->pending_video) av_frame_free(&f);
  h->pending_video.clear();
  h->video_future = FuturePicture{};
  if (h->reference_tracker) h->reference_tracker->reset();
  if (h->audio_ctx) avcodec_flush_buffers(h->audio_ctx);
}

}  // namespace velk
