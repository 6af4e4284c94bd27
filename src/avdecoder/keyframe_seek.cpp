// Key-frame-aware seeking (see keyframe_seek.h).
#include "avdecoder/keyframe_seek.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace velk {

namespace {

// How far before a key frame's decode time a demuxer without its own seek is sent.
constexpr int64_t kLeadIn_us = 100'000;

// A seek that asks for a position at or before want_us; a demuxer that cannot honour the upper
// bound gets the open-ended request.
int seekAtOrBefore(AVFormatContext* format, int64_t want_us) {
  int r = avformat_seek_file(format, -1, INT64_MIN, want_us, want_us, 0);
  if (r < 0) r = avformat_seek_file(format, -1, INT64_MIN, want_us, INT64_MAX, 0);
  return r;
}

struct KeyFrame {
  bool found = false;
  int64_t time_us = 0;  // presentation time, else decode time
  int64_t dts_us = 0;   // decode time, else presentation time
};

struct KeyFrames {
  KeyFrame first;        // the first key frame after the landing
  KeyFrame last_before;  // the last key frame at or before the target (if the first one is)
};

// Reads on from the current position: the first video key frame, then on to the last one at or
// before target_us (the scan ends at a key frame after the target, or a picture decoded after it).
KeyFrames scanKeyFrames(AVFormatContext* format, int video_stream, int64_t target_us) {
  KeyFrames keys;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return keys;
  const AVStream* st = format->streams[video_stream];
  for (int n = 0; n < kKeyFrameSearchPackets && av_read_frame(format, pkt) >= 0; ++n) {
    const bool video = pkt->stream_index == video_stream;
    const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    const int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
    bool done = false;
    if (video && (pkt->flags & AV_PKT_FLAG_KEY) && ts != AV_NOPTS_VALUE) {
      KeyFrame key{true, av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q),
                   av_rescale_q(dts, st->time_base, AV_TIME_BASE_Q)};
      if (!keys.first.found) keys.first = key;
      if (key.time_us <= target_us) {
        keys.last_before = key;
      } else {
        done = true;
      }
    } else if (video && keys.first.found && dts != AV_NOPTS_VALUE &&
               av_rescale_q(dts, st->time_base, AV_TIME_BASE_Q) > target_us) {
      done = true;
    }
    av_packet_unref(pkt);
    if (done) break;
  }
  av_packet_free(&pkt);
  return keys;
}

}  // namespace

int seekToKeyFrameAtOrBefore(AVFormatContext* format, int video_stream, int64_t target_us,
                             int64_t start_us) {
  if (!format) return -1;
  if (video_stream < 0 || video_stream >= int(format->nb_streams)) {
    return seekAtOrBefore(format, target_us);
  }
  int64_t want_us = target_us;
  int64_t step_us = AV_TIME_BASE;
  int r = -1;
  for (int attempt = 0; attempt < kKeyFrameSeekAttempts; ++attempt) {
    r = seekAtOrBefore(format, want_us);
    if (r < 0) return r;
    const KeyFrames keys = scanKeyFrames(format, video_stream, target_us);
    const KeyFrame& first = keys.first;
    const bool at_start = want_us <= start_us;
    if (!first.found) break;  // no key frame ahead: the landing stands
    if (first.time_us <= target_us || at_start || attempt + 1 == kKeyFrameSeekAttempts) {
      const KeyFrame& key = keys.last_before.found ? keys.last_before : first;
      // Go back to the key frame. A demuxer that searches by decode time (no seek of its own)
      // lands on the last packet decoded at or before the time asked: ask for a moment before
      // the key frame's decode time, so that nothing after it is skipped and the parser has met
      // the stream before the key frame (landing on it exactly, MPEG-PS parsing gives it without
      // its key flag and time); the packets before it are dropped by the wait for a key frame.
      // Demuxers with their own seek answer the same request the same way (their indexed key
      // frame at or before it).
      if (!format->iformat->read_seek) return seekAtOrBefore(format, key.dts_us - kLeadIn_us);
      return seekAtOrBefore(format, want_us);
    }
    // The key frame found is after the target: step back at least by how far it overshot.
    want_us -= std::max(step_us, first.time_us - target_us);
    step_us *= 2;
    if (want_us < start_us) want_us = start_us - AV_TIME_BASE;
  }
  return seekAtOrBefore(format, want_us);
}

}  // namespace velk
