/*
 * Opens the file through the engine's FFmpeg wrappers, decodes every packet of its video stream
 * with the caller's per-packet switches, and counts the pictures and the refused packets. Packets
 * of other streams are read and skipped; at the end the packet, both decoders, the handle and the
 * stream table are released.
 */
#include "decode_whole_video.h"

#include <cstdio>

#include "avdecoder/alllib.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk::bench {

bool decodeWholeVideo(const char* program, const char* file, int threads, int decodebframe,
                      int deblockenabled, DecodeCounts* counts) {
  TVideoProperties props;
  StreamTitle* table = nullptr;
  if (FFmpeg_Init_AVdecoder(file, &props, &table, 0, -2, -1, -1, threads) != 0 ||
      !props.iHasVideo) {
    std::fprintf(stderr, "%s: cannot open the video of %s\n", program, file);
    return false;
  }
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  yuv2rgb picture;
  *counts = DecodeCounts{};
  while (FFmpeg_Read_Packet(props.AVDecoderHnd, pkt) == 0) {
    if (pkt->av->stream_index != props.iVideoStreamNum) continue;
    pkt->decodebframe = decodebframe;
    pkt->deblockenabled = deblockenabled;
    if (FFmpeg_Decode_Video(props.AVDecoderHnd, pkt, &picture) < 0) ++counts->errors;
    // Added after every video packet, refused or not, so pictures counts what the decoder handed
    // out rather than the packets fed.
    counts->pictures += picture.got_yuvframe;
  }
  FFmpeg_Free_Packet(pkt);
  FFmpeg_Free_Video_Decoder(props.AVDecoderHnd);
  FFmpeg_Free_Audio_Decoder(props.AVDecoderHnd);
  FFmpeg_Free_Decoder_Last(props.AVDecoderHnd, &props);
  FFmpeg_Free_MediaInfo(table, props.total_stream);
  return true;
}

}  // namespace velk::bench
