// The decoder handle behind TVideoProperties::AVDecoderHnd. Internal to the decode API (and its
// tests); the engine only passes the pointer around.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "avdecoder/reference_tracker.h"

namespace velk {

// The decoder's next reference picture for the picture last returned (got_future 0 when the
// decoder supplied none).
struct FuturePicture {
  int got_future = 0;
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  std::shared_ptr<TrackedPicture> keep;  // keeps the planes valid until the next decode call
};

// Not locked: the engine keeps demuxer reads under its read lock, video decoding on the video
// thread and audio decoding on the audio thread, so no two calls touch the same member at once.
struct DecoderHandle {
  int video_stream = -1;  // chosen stream indexes, -1 for none
  int audio_stream = -1;
  int subtitle_stream = -1;
  AVFormatContext* format = nullptr;

  // The handle owns its codec contexts (made from the streams' parameters).
  AVFrame* video_frame = nullptr;
  const AVCodec* video_codec = nullptr;
  AVCodecContext* video_ctx = nullptr;
  AVCodecID video_codec_id = AV_CODEC_ID_NONE;  // of the chosen video stream, kept after close
  FuturePicture video_future;
  // Follows the video decoder's picture buffers for the next reference picture; installed at
  // the first decode and reset by every flush.
  std::unique_ptr<ReferenceTracker> reference_tracker;
  // Pictures taken out of the decoder to make room for a packet it would not yet accept; handed
  // out, oldest first, before the decoder's own.
  std::deque<AVFrame*> pending_video;

  AVFrame* audio_frame = nullptr;
  const AVCodec* audio_codec = nullptr;
  AVCodecContext* audio_ctx = nullptr;

  const AVCodec* subtitle_codec = nullptr;  // looked up, never opened
  AVCodecContext* subtitle_ctx = nullptr;

  AVPacket* probe_packet = nullptr;  // what FFmpeg_Decode_OneVideo reads into

  AVRational video_time_base{0, 1};
  AVRational audio_time_base{0, 1};
  AVRational subtitle_time_base{0, 1};
  int64_t last_video_ts = 0;  // stream time-base units, follows getrealpts

  // Start and duration of the medium in microseconds as the open left them (the seek clamp).
  int64_t start_time_us = 0;
  int64_t duration_us = 0;

  // The bytes the demuxer has taken from the medium's main connection, as the thread reading it
  // last saw them (the open at its end, then each read, also while it waits inside the demuxer).
  // Written by the reading thread only; read from any thread.
  std::atomic<int64_t> bytes_read{0};
  // On the thread that reads the demuxer: bytes_read from the connection's own count.
  void noteBytesRead() {
    if (format && format->pb) bytes_read.store(format->pb->bytes_read, std::memory_order_relaxed);
  }
};

}  // namespace velk
