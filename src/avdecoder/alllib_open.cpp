// Opening a medium, choosing its streams and opening their decoders; the abort flag; release.
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/stat.h>

#include "avdecoder/alllib.h"
#include "avdecoder/decoder_handle.h"
#include "avdecoder/h264_values.h"
#include "avdecoder/open_rules.h"
#include "avdecoder/open_watch.h"
#include "platform/core/clock.h"
#include "platform/core/user_agent.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace velk {

namespace {

std::atomic<int> g_abort_request{0};
thread_local int64_t t_io_deadline_ms = 0;  // monotonic ms; 0 none (set_io_deadline)
thread_local bool t_io_deadline_hit = false;  // the deadline interrupted I/O on this thread
thread_local const std::atomic<int>* t_abort_flag = nullptr;  // set_thread_abort_flag

constexpr const char* kMp4DemuxerName = "mov,mp4,m4a,3gp,3g2,mj2";

// The protocols an input named by a URL may use, itself and whatever it opens in turn (HLS
// segments, RTSP's transports, RTMP's tunnels): network protocols only, never "file", "concat",
// "subfile", "pipe" or "data", so that an address from a peer cannot reach local files.
constexpr const char* kNetworkProtocolWhitelist =
    "http,https,tls,tcp,udp,rtp,httpproxy,crypto,rtmp,rtmps,rtmpt,rtmpts,rtmpe,rtmpte,ffrtmpcrypt,ffrtmphttp,"
    "mmsh,mmst";

void initFfmpegOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
    avformat_network_init();
  });
}

const char* codecName(AVCodecID id) {
  if (id == AV_CODEC_ID_NONE) return nullptr;
  const AVCodecDescriptor* d = avcodec_descriptor_get(id);
  return d ? d->name : nullptr;
}

int clampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The H.264 values of this open: the reference-frame count of every SPS in the H.264 streams'
// extradata (last one wins) and a copy of the last avcC extradata. Extradata in start-code form
// (transport streams) is not copied.
struct H264Values {
  int max_ref_frames = -1;
  const uint8_t* extradata = nullptr;
  int extradata_size = 0;
};

H264Values scanH264(const AVFormatContext* format) {
  H264Values v;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    if (par->codec_id != AV_CODEC_ID_H264 || !par->extradata || par->extradata_size < 1) continue;
    const auto size = static_cast<size_t>(par->extradata_size);
    v.max_ref_frames = h264::refFramesFromExtradata(par->extradata, size, v.max_ref_frames);
    if (h264::isAvcC(par->extradata, size)) {
      v.extradata = par->extradata;
      v.extradata_size = par->extradata_size;
    }
  }
  return v;
}

void setRecordExtradata(TVideoProperties* props, const uint8_t* data, int size) {
  av_freep(&props->h264_extradata_buf);
  props->h264_extradata_size = 0;
  if (!data || size < 1) return;
  auto* copy = static_cast<uint8_t*>(av_mallocz(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!copy) return;
  std::memcpy(copy, data, size_t(size));
  props->h264_extradata_buf = copy;
  props->h264_extradata_size = size;
}

// A codec context for stream `index`, filled from its parameters; null when that fails.
AVCodecContext* contextFor(const AVFormatContext* format, int index, const AVCodec* codec) {
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return nullptr;
  const AVStream* st = format->streams[index];
  if (avcodec_parameters_to_context(ctx, st->codecpar) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  ctx->pkt_timebase = st->time_base;
  return ctx;
}

void openVideoDecoder(DecoderHandle* h, TVideoProperties* props, int threads) {
  const AVCodecParameters* par = h->format->streams[h->video_stream]->codecpar;
  h->video_codec = avcodec_find_decoder(par->codec_id);
  props->avctx_pix_fmt = par->format;
  if (!h->video_codec) return;
  h->video_ctx = contextFor(h->format, h->video_stream, h->video_codec);
  if (!h->video_ctx) return;
  h->video_ctx->thread_count = threads;
  h->video_frame = av_frame_alloc();
  if (!h->video_frame || avcodec_open2(h->video_ctx, h->video_codec, nullptr) < 0) {
    av_frame_free(&h->video_frame);
    avcodec_free_context(&h->video_ctx);
    return;
  }
  h->video_future = FuturePicture{};
  props->iHasVideo = 1;
  props->iWidth = h->video_ctx->width;
  props->iHeight = h->video_ctx->height;
}

void openAudioDecoder(DecoderHandle* h, TVideoProperties* props) {
  const AVCodecParameters* par = h->format->streams[h->audio_stream]->codecpar;
  h->audio_codec = avcodec_find_decoder(par->codec_id);
  if (!h->audio_codec) return;
  h->audio_ctx = contextFor(h->format, h->audio_stream, h->audio_codec);
  if (!h->audio_ctx) return;
  h->audio_ctx->thread_count = 1;
  h->audio_frame = av_frame_alloc();
  if (!h->audio_frame || avcodec_open2(h->audio_ctx, h->audio_codec, nullptr) < 0) {
    av_frame_free(&h->audio_frame);
    avcodec_free_context(&h->audio_ctx);
    return;
  }
  props->iHasAudio = 1;
  props->iDecodeChannels = static_cast<unsigned>(h->audio_ctx->ch_layout.nb_channels);
  props->iSampleRate = static_cast<unsigned>(h->audio_ctx->sample_rate);
}

void lookUpSubtitleDecoder(DecoderHandle* h, TVideoProperties* props) {
  const AVCodecParameters* par = h->format->streams[h->subtitle_stream]->codecpar;
  h->subtitle_codec = avcodec_find_decoder(par->codec_id);
  h->subtitle_ctx = contextFor(h->format, h->subtitle_stream, h->subtitle_codec);
  if (h->subtitle_ctx) h->subtitle_ctx->thread_count = 1;
  props->iHasSubTitle = 1;
}

void freeHandle(DecoderHandle* h) {
  FFmpeg_Free_Video_Decoder(h);
  FFmpeg_Free_Audio_Decoder(h);
  avcodec_free_context(&h->subtitle_ctx);
  av_packet_free(&h->probe_packet);
  avformat_close_input(&h->format);
  delete h;
}

// A stream table entry of a video (0), audio (1) or subtitle (2) stream.
void fillEntry(StreamTitle* entry, int type, const AVStream* st) {
  if (!entry) return;
  entry->type = type;
  open_rules::copyLanguageAndTitle(st->metadata, &entry->language, &entry->title);
  entry->codec_name = codecName(st->codecpar->codec_id);
}

AVRational timeBaseOf(const AVFormatContext* format, int index) {
  return index >= 0 ? format->streams[index]->time_base : AVRational{0, 1};
}

// Visits the streams in index order: fills the table entries and the per-kind facts, applies
// the choice rule of each kind and the duration rule at every video and audio stream.
void visitStreams(DecoderHandle* h, TVideoProperties* props, StreamTitle* table, bool pick_last,
                  open_rules::StreamChoice& video, open_rules::StreamChoice& audio,
                  open_rules::StreamChoice& subtitle) {
  const AVFormatContext* format = h->format;
  const int count = static_cast<int>(format->nb_streams);
  for (int i = 0; i < count; ++i) {
    const AVStream* st = format->streams[i];
    const AVCodecParameters* par = st->codecpar;
    const bool has_codec = par->codec_id != AV_CODEC_ID_NONE;
    StreamTitle* entry = table ? &table[i] : nullptr;
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        fillEntry(entry, 0, st);
        video.visit(i, has_codec, pick_last);
        ++props->total_video_stream;
        props->iVideoCodecName = codecName(par->codec_id);
        props->iDuration = open_rules::durationMs(format->duration, &h->start_time_us);
        props->iTotalbitrate = clampToInt(format->bit_rate);
        props->iWidth = par->width;
        props->iHeight = par->height;
        props->iFps = st->r_frame_rate.den != 0 ? st->r_frame_rate.num / st->r_frame_rate.den : 0;
        break;
      case AVMEDIA_TYPE_AUDIO:
        fillEntry(entry, 1, st);
        audio.visit(i, has_codec, pick_last);
        ++props->total_audio_stream;
        props->iAudioCodecName = codecName(par->codec_id);
        props->iDuration = open_rules::durationMs(format->duration, &h->start_time_us);
        props->iChannels = props->iDecodeChannels = static_cast<unsigned>(par->ch_layout.nb_channels);
        props->iSampleRate = static_cast<unsigned>(par->sample_rate);
        props->iTotalbitrate = clampToInt(format->bit_rate);
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        fillEntry(entry, 2, st);
        subtitle.visit(i, has_codec, pick_last);
        ++props->total_subtitle_stream;
        break;
      default:
        break;
    }
  }
}

// A local path (no URL scheme, or "file:") that names something other than a regular file: a
// FIFO or a device would block the open (and a reader) until someone writes to it.
bool isLocalNonRegularFile(const char* url) {
  if (std::strstr(url, "://")) return false;
  const char* path = std::strncmp(url, "file:", 5) == 0 ? url + 5 : url;
  struct stat st{};
  if (stat(path, &st) != 0) return false;  // missing: the open reports it
  return !S_ISREG(st.st_mode);
}

}  // namespace

void set_abort_request(int abort) { g_abort_request.store(abort, std::memory_order_relaxed); }

void set_io_deadline(int64_t deadline_ms) { t_io_deadline_ms = deadline_ms; }

bool take_io_deadline_hit() {
  const bool hit = t_io_deadline_hit;
  t_io_deadline_hit = false;
  return hit;
}

void set_thread_abort_flag(const std::atomic<int>* flag) { t_abort_flag = flag; }

void set_open_watch(const OpenWatchLimits& limits) { open_watch::setLimits(limits); }

OpenCut take_open_cut() { return open_watch::takeCut(); }

int decode_interrupt_cb(void* /*opaque*/) {
  if (g_abort_request.load(std::memory_order_relaxed)) return 1;
  if (t_abort_flag && t_abort_flag->load(std::memory_order_relaxed)) return 1;
  if (t_io_deadline_ms > 0 && monotonic_ms() >= t_io_deadline_ms) {
    t_io_deadline_hit = true;
    return 1;
  }
  note_read_progress();
  return open_watch::cutsOpen() ? 1 : 0;
}

namespace {

// avformat_find_stream_info under the watch: a scan of the medium's end for its duration that was
// given up leaves the input where the scan began, as a finished scan does.
void findStreamInfo(AVFormatContext* format) {
  const int64_t scan_start = format->pb ? avio_tell(format->pb) : -1;
  open_watch::beginStreamScan();
  avformat_find_stream_info(format, nullptr);  // a partial scan still reports what it found
  if (open_watch::endStreamScan() && scan_start >= 0 && avio_seek(format->pb, scan_start, SEEK_SET) >= 0)
    format->pb->error = 0;
}

}  // namespace

int FFmpeg_Init_AVdecoder(const char* url, TVideoProperties* props, StreamTitle** streams,
                          int pick_last, int want_video, int want_audio, int want_subtitle,
                          int video_threads) {
  if (!url || !props || !streams) return -1;
  if (isLocalNonRegularFile(url)) {
    props->iHasVideo = props->iHasAudio = props->iHasSubTitle = 0;
    props->AVDecoderHnd = nullptr;
    setRecordExtradata(props, nullptr, 0);
    return -1;
  }
  initFfmpegOnce();
  props->is_mp4 = 0;
  props->iHasVideo = props->iHasAudio = props->iHasSubTitle = 0;
  props->total_video_stream = props->total_audio_stream = props->total_subtitle_stream = 0;
  props->iVideoStreamNum = props->iAudioStreamNum = props->iSubTitleStreamNum = -1;

  auto* h = new (std::nothrow) DecoderHandle;
  AVFormatContext* format = avformat_alloc_context();
  if (!h || !format || !(h->probe_packet = av_packet_alloc())) {
    avformat_free_context(format);
    if (h) freeHandle(h);
    props->AVDecoderHnd = nullptr;
    return -1;
  }
  format->interrupt_callback.callback = decode_interrupt_cb;
  format->interrupt_callback.opaque = nullptr;
  set_abort_request(0);
  open_watch::installOn(format);
  // A URL opens through network protocols only, asking as the app's players do, each playlist
  // and segment on a connection of its own (so that the watch counts every request).
  AVDictionary* options = nullptr;
  const open_rules::AddressKind kind = open_rules::addressKind(url);
  const bool network = kind == open_rules::AddressKind::Network;
  if (kind != open_rules::AddressKind::LocalPath) {
    av_dict_set(&options, "protocol_whitelist", kNetworkProtocolWhitelist, 0);
    av_dict_set(&options, "user_agent", platform::kMediaUserAgent, 0);
    av_dict_set(&options, "http_persistent", "0", 0);
  }
  open_watch::begin(network ? format : nullptr);
  int opened = avformat_open_input(&format, url, nullptr, &options);
  av_dict_free(&options);
  if (opened >= 0) {
    findStreamInfo(format);
    // An open the watch ended fails, whatever it found before.
    if (open_watch::cutsOpen()) {
      avformat_close_input(&format);
      opened = -1;
    }
  }
  open_watch::end();
  if (opened < 0) {
    // A failed open has freed the demuxer context already.
    props->AVDecoderHnd = nullptr;
    setRecordExtradata(props, nullptr, 0);
    freeHandle(h);
    return -1;
  }
  h->format = format;
  h->noteBytesRead();

  H264Values h264 = scanH264(format);
  props->max_ref_frames = h264.max_ref_frames;
  setRecordExtradata(props, h264.extradata, h264.extradata_size);

  const int count = static_cast<int>(format->nb_streams);
  props->total_stream = count;
  auto* table = static_cast<StreamTitle*>(av_calloc(count > 0 ? count : 1, sizeof(StreamTitle)));
  for (int i = 0; table && i < count; ++i) table[i].type = -1;
  *streams = table;

  open_rules::StreamChoice video(want_video), audio(want_audio), subtitle(want_subtitle);
  h->start_time_us = format->start_time;
  h->duration_us = format->duration;
  visitStreams(h, props, table, pick_last != 0, video, audio, subtitle);
  h->video_stream = props->iVideoStreamNum = video.chosen();
  h->audio_stream = props->iAudioStreamNum = audio.chosen();
  h->subtitle_stream = props->iSubTitleStreamNum = subtitle.chosen();
  h->video_time_base = timeBaseOf(format, h->video_stream);
  h->audio_time_base = timeBaseOf(format, h->audio_stream);
  h->subtitle_time_base = timeBaseOf(format, h->subtitle_stream);
  props->is_mp4 = std::strcmp(format->iformat->name, kMp4DemuxerName) == 0 ? 1 : 0;

  if (h->video_stream >= 0) {
    h->video_codec_id = format->streams[h->video_stream]->codecpar->codec_id;
    openVideoDecoder(h, props, video_threads);
  }
  if (h->audio_stream >= 0) openAudioDecoder(h, props);
  if (h->subtitle_stream >= 0) lookUpSubtitleDecoder(h, props);

  props->AVDecoderHnd = h;
  return 0;
}

void FFmpeg_Free_Video_Decoder(DecoderHandle* h) {
  if (!h) return;
  av_frame_free(&h->video_frame);
  avcodec_free_context(&h->video_ctx);
  for (AVFrame*& f : h->pending_video) av_frame_free(&f);
  h->pending_video.clear();
  h->video_future = FuturePicture{};
}

void FFmpeg_Free_Audio_Decoder(DecoderHandle* h) {
  if (!h || !h->audio_ctx) return;
  av_frame_free(&h->audio_frame);
  avcodec_free_context(&h->audio_ctx);
}

void FFmpeg_Free_Decoder_Last(DecoderHandle* h, TVideoProperties* props) {
  if (!h) return;
  if (props) setRecordExtradata(props, nullptr, 0);
  freeHandle(h);
}

void FFmpeg_Free_MediaInfo(StreamTitle* streams, int count) {
  if (!streams) return;
  for (int i = 0; i < count; ++i) {
    av_freep(&streams[i].language);
    av_freep(&streams[i].title);
  }
  av_free(streams);
}

}  // namespace velk
