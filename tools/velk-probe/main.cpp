// velk-probe FILE: opens FILE as the engine's probe does (last stream of each kind, no wanted
// streams, one decoding thread), decodes one picture and prints one JSON object:
// {"open", "properties", "streams", "picture", "mediaItem"}; "mediaItem" is a media record for
// FILE after the engine's probe.
#include <cstdio>
#include <string>

#include "avdecoder/alllib.h"
#include "json_writer.h"
#include "media_item_json.h"

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

namespace {

using velk::probe::JsonWriter;

// The int64_t{} wrappers pick the integer overload of value, and brace initialisation refuses to
// compile if a field would narrow.
void writeProperties(JsonWriter& j, const velk::TVideoProperties& p) {
  j.key("properties").beginObject();
  j.key("iHasVideo").value(p.iHasVideo);
  j.key("iHasAudio").value(p.iHasAudio);
  j.key("iHasSubTitle").value(p.iHasSubTitle);
  j.key("iVideoCodecName").value(p.iVideoCodecName);
  j.key("iAudioCodecName").value(p.iAudioCodecName);
  j.key("total_stream").value(p.total_stream);
  j.key("total_video_stream").value(p.total_video_stream);
  j.key("total_audio_stream").value(p.total_audio_stream);
  j.key("total_subtitle_stream").value(p.total_subtitle_stream);
  j.key("iVideoStreamNum").value(p.iVideoStreamNum);
  j.key("iAudioStreamNum").value(p.iAudioStreamNum);
  j.key("iSubTitleStreamNum").value(p.iSubTitleStreamNum);
  j.key("iDuration").value(int64_t{p.iDuration});
  j.key("iTotalbitrate").value(p.iTotalbitrate);
  j.key("iWidth").value(p.iWidth);
  j.key("iHeight").value(p.iHeight);
  j.key("iFps").value(p.iFps);
  j.key("iSampleRate").value(int64_t{p.iSampleRate});
  j.key("iChannels").value(int64_t{p.iChannels});
  j.key("iDecodeChannels").value(int64_t{p.iDecodeChannels});
  j.key("is_mp4").value(p.is_mp4);
  j.key("max_ref_frames").value(p.max_ref_frames);
  j.key("h264_extradata_size").value(p.h264_extradata_size);
  j.key("avctx_pix_fmt").value(p.avctx_pix_fmt);
  j.endObject();
}

void writeStreams(JsonWriter& j, const velk::StreamTitle* table, int count) {
  j.key("streams").beginArray();
  // A null table writes an empty array whatever the count.
  for (int i = 0; table && i < count; ++i) {
    j.beginObject();
    j.key("type").value(table[i].type);
    j.key("language").value(table[i].language);
    j.key("title").value(table[i].title);
    j.key("codec").value(table[i].codec_name);
    j.endObject();
  }
  j.endArray();
}

// MD5 of the luma plane: `width` bytes of each of its `height` rows.
std::string lumaMd5(const velk::yuv2rgb& pic) {
  AVMD5* md5 = av_md5_alloc();
  // Allocation failure returns an empty string, which writePicture writes as null.
  if (!md5) return {};
  av_md5_init(md5);
  for (unsigned row = 0; row < pic.height; ++row) {
    // Rows are stepped by ylinesize but only width bytes are hashed, so row padding is left out.
    av_md5_update(md5, pic.ybuf + static_cast<ptrdiff_t>(row) * pic.ylinesize, pic.width);
  }
  uint8_t digest[16];
  av_md5_final(md5, digest);
  av_free(md5);
  char hex[33];
  // Each snprintf writes two hex digits and a terminating NUL; the last NUL lands at hex[32].
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

void writePicture(JsonWriter& j, const velk::yuv2rgb& pic) {
  j.key("picture").beginObject();
  j.key("got_yuvframe").value(pic.got_yuvframe);
  j.key("pix_fmt").value(pic.pix_fmt);
  j.key("width").value(int64_t{pic.width});
  j.key("height").value(int64_t{pic.height});
  // The hash is taken only when a frame was decoded into a luma buffer.
  std::string md5 = pic.got_yuvframe && pic.ybuf ? lumaMd5(pic) : std::string();
  j.key("y_md5").value(md5.empty() ? nullptr : md5.c_str());
  j.endObject();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velk-probe FILE\n");
    return 2;
  }
  velk::TVideoProperties props;
  velk::StreamTitle* table = nullptr;
  // Opens with the settings described in the file's opening comment; 0 means the open succeeded,
  // and the exit code follows it.
  int open = velk::FFmpeg_Init_AVdecoder(argv[1], &props, &table, 1, -1, -1, -1, 1);

  velk::yuv2rgb picture;
  // A decode failure is only reported on stderr; the JSON is still printed.
  if (open == 0 && props.iHasVideo) {
    int r = velk::FFmpeg_Decode_OneVideo(props.AVDecoderHnd, &picture);
    if (r < 0) std::fprintf(stderr, "velk-probe: no picture (error %d)\n", r);
  }

  // The object is printed even when the open failed, with whatever props and table hold.
  JsonWriter j;
  j.beginObject();
  j.key("open").value(open);
  writeProperties(j, props);
  writeStreams(j, table, props.total_stream);
  writePicture(j, picture);
  velk::probe::writeMediaItem(j, argv[1]);
  j.endObject();
  std::printf("%s\n", j.str().c_str());

  // The video decoder, then the audio decoder, then the rest are freed, and the handle is cleared
  // after.
  if (props.AVDecoderHnd) {
    velk::FFmpeg_Free_Video_Decoder(props.AVDecoderHnd);
    velk::FFmpeg_Free_Audio_Decoder(props.AVDecoderHnd);
    velk::FFmpeg_Free_Decoder_Last(props.AVDecoderHnd, &props);
    props.AVDecoderHnd = nullptr;
  }
  // The stream table is freed with the count from props, whether or not the open succeeded.
  velk::FFmpeg_Free_MediaInfo(table, props.total_stream);
  // Exit codes: 0 for a successful open, 1 for a failed one, 2 for wrong usage.
  return open == 0 ? 0 : 1;
}
