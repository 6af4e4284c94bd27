// Decodes the whole video stream of a file through the decode API with the per-packet switches
// set on every packet as given, the way the video thread decodes late packets, and reports the
// pictures that came out. The run script measures its CPU time.
#include <cstdio>
#include <cstdlib>

#include "avdecoder/alllib.h"

extern "C" {
#include <libavcodec/packet.h>
}

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: velk-bench-late-decode FILE THREADS DECODEBFRAME DEBLOCKENABLED\n");
    return 2;
  }
  const int threads = std::atoi(argv[2]);
  const int decodebframe = std::atoi(argv[3]);
  const int deblockenabled = std::atoi(argv[4]);
  velk::TVideoProperties props;
  velk::StreamTitle* table = nullptr;
  if (velk::FFmpeg_Init_AVdecoder(argv[1], &props, &table, 0, -2, -1, -1, threads) != 0 ||
      !props.iHasVideo) {
    std::fprintf(stderr, "velk-bench-late-decode: cannot open the video of %s\n", argv[1]);
    return 1;
  }
  velk::VelkPacket* pkt = velk::FFmpeg_Malloc_Packet();
  velk::yuv2rgb picture;
  long pictures = 0, errors = 0;
  while (velk::FFmpeg_Read_Packet(props.AVDecoderHnd, pkt) == 0) {
    if (pkt->av->stream_index != props.iVideoStreamNum) continue;
    pkt->decodebframe = decodebframe;
    pkt->deblockenabled = deblockenabled;
    if (velk::FFmpeg_Decode_Video(props.AVDecoderHnd, pkt, &picture) < 0) ++errors;
    pictures += picture.got_yuvframe;
  }
  std::printf("pictures %ld errors %ld\n", pictures, errors);
  velk::FFmpeg_Free_Packet(pkt);
  velk::FFmpeg_Free_Video_Decoder(props.AVDecoderHnd);
  velk::FFmpeg_Free_Audio_Decoder(props.AVDecoderHnd);
  velk::FFmpeg_Free_Decoder_Last(props.AVDecoderHnd, &props);
  velk::FFmpeg_Free_MediaInfo(table, props.total_stream);
  return 0;
}
