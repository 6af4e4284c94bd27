// Decodes the whole video stream of a file the way the engine's video thread does
// (FFmpeg_Read_Packet, then FFmpeg_Decode_Video for each video packet) and reports the pictures
// decoded on standard output. The run script measures its CPU time.
#include <cstdio>
#include <cstdlib>

#include "avdecoder/alllib.h"

extern "C" {
#include <libavcodec/packet.h>
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velk-bench-decode FILE THREADS\n");
    return 2;
  }
  const int threads = std::atoi(argv[2]);
  velk::TVideoProperties props;
  velk::StreamTitle* table = nullptr;
  if (velk::FFmpeg_Init_AVdecoder(argv[1], &props, &table, 0, -2, -1, -1, threads) != 0 ||
      !props.iHasVideo) {
    std::fprintf(stderr, "velk-bench-decode: cannot open the video of %s\n", argv[1]);
    return 1;
  }
  velk::VelkPacket* pkt = velk::FFmpeg_Malloc_Packet();
  velk::yuv2rgb picture;
  long pictures = 0, errors = 0;
  while (velk::FFmpeg_Read_Packet(props.AVDecoderHnd, pkt) == 0) {
    if (pkt->av->stream_index != props.iVideoStreamNum) continue;
    pkt->decodebframe = pkt->deblockenabled = 1;
    if (velk::FFmpeg_Decode_Video(props.AVDecoderHnd, pkt, &picture) < 0) ++errors;
    pictures += picture.got_yuvframe;
  }
  std::printf("pictures %ld errors %ld\n", pictures, errors);
  velk::FFmpeg_Free_Packet(pkt);
  velk::FFmpeg_Free_Video_Decoder(props.AVDecoderHnd);
  velk::FFmpeg_Free_Audio_Decoder(props.AVDecoderHnd);
  velk::FFmpeg_Free_Decoder_Last(props.AVDecoderHnd, &props);
  velk::FFmpeg_Free_MediaInfo(table, props.total_stream);
  return errors == 0 ? 0 : 1;
}
