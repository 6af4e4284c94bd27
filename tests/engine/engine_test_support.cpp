/*
 * Test fixtures around the decoder library: a screen that records fillMediaInfo calls, packets
 * built with chosen timestamps, and a medium opened into decoder properties and freed on
 * destruction.
 */
#include "engine_test_support.h"

#include "engine/av_decoder_lib.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk::test {

void FakeScreen::fillMediaInfo() {
  ++fill_calls;
  if (lib_) {
    // These snapshots are taken at call time; without a lib, only the call count changes.
    table_at_fill = lib_->FileStreamInfo() != nullptr;
    count_at_fill = lib_->totalstreamnum();
  }
}

VelkPacket* makePacket(int64_t ts, bool key, int size, int stream) {
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  if (!pkt) return nullptr;
  // On allocation failure the wrapper is freed and null is returned, so callers must check for
  // null.
  if (av_new_packet(pkt->av, size) < 0) {
    FFmpeg_Free_Packet(pkt);
    return nullptr;
  }
  pkt->av->pts = pkt->av->dts = ts;
  pkt->av->stream_index = stream;
  if (key) pkt->av->flags |= AV_PKT_FLAG_KEY;
  return pkt;
}

// Returns -1 for a null packet or one without an AVPacket.
int64_t packetTs(const VelkPacket* pkt) { return pkt && pkt->av ? pkt->av->dts : -1; }

OpenedRecordMedia::OpenedRecordMedia(TVideoProperties* p, const std::string& path, int want_video,
                                     int want_audio, int want_subtitle)
    : props(p) {
  result = FFmpeg_Init_AVdecoder(path.c_str(), props, &table, 0, want_video, want_audio,
                                 want_subtitle, 1);
}

OpenedRecordMedia::~OpenedRecordMedia() {
  // Decoders are freed only when opening left a handle, which is then cleared; the stream table is
  // freed either way.
  if (props->AVDecoderHnd) {
    FFmpeg_Free_Video_Decoder(props->AVDecoderHnd);
    FFmpeg_Free_Audio_Decoder(props->AVDecoderHnd);
    FFmpeg_Free_Decoder_Last(props->AVDecoderHnd, props);
    props->AVDecoderHnd = nullptr;
  }
  FFmpeg_Free_MediaInfo(table, props->total_stream);
}

}  // namespace velk::test
