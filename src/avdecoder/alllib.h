// The decode API: a flat set of free functions over FFmpeg that open a file or network URL,
// report its streams, choose the streams to play, read packets, decode video into a picture
// record and audio into interleaved signed 16-bit PCM, convert timestamps to milliseconds, seek,
// flush and release. It takes no locks and starts no threads of its own; calls on one handle must
// not overlap where they touch the same demuxer or decoder (the engine serialises them).
#pragma once

#include <atomic>
#include <cstdint>

struct AVPacket;
struct AVFrame;

namespace velk {

// The opened medium: demuxer, decoders and per-handle state. Opaque to callers (alllib.cpp).
struct DecoderHandle;

// What an open reports about the medium. Filled by FFmpeg_Init_AVdecoder; the record owns
// h264_extradata_buf (freed by FFmpeg_Free_Decoder_Last). Not locked here: the engine's shared
// record that embeds it says who writes which field.
struct TVideoProperties {
  DecoderHandle* AVDecoderHnd = nullptr;  // null when no medium is open
  int iHasVideo = 0;                      // a stream of the kind was chosen and its decoder opened
  int iHasAudio = 0;
  int iHasSubTitle = 0;                      // a subtitle stream was chosen (never decoded)
  const char* iVideoCodecName = nullptr;     // static descriptor name of the last video stream
  const char* iAudioCodecName = nullptr;     // static descriptor name of the last audio stream
  int total_stream = 0;
  int total_video_stream = 0;
  int total_audio_stream = 0;
  int total_subtitle_stream = 0;
  int iVideoStreamNum = -1;                  // chosen stream index, -1 for none
  int iAudioStreamNum = -1;
  int iSubTitleStreamNum = -1;
  unsigned iDuration = 0;                    // ms; 0 when unknown or out of range
  int iTotalbitrate = 0;                     // bit/s of the container
  int iWidth = 0;
  int iHeight = 0;
  int iFps = 0;
  unsigned iSampleRate = 0;
  unsigned iChannels = 0;                    // of the last audio stream
  unsigned iDecodeChannels = 0;              // of the last audio stream, then of the open decoder
  int is_mp4 = 0;                            // opened by the MP4/QuickTime demuxer
  int max_ref_frames = -1;                   // H.264 reference-frame count, -1 when none/excluded
  uint8_t* h264_extradata_buf = nullptr;     // owned copy of the H.264 avcC extradata
  int h264_extradata_size = 0;
  int avctx_pix_fmt = 0;                     // chosen video stream's pixel format before opening
};

// The decoded picture as the API hands it over. The plane pointers point into the decoder's own
// frame and stay valid until the next decode call on the same handle.
struct yuv2rgb {
  int got_yuvframe = 0;  // the last decode call produced a picture
  int pix_fmt = 0;       // FFmpeg pixel format of the picture
  uint8_t* ybuf = nullptr;
  uint8_t* ubuf = nullptr;
  uint8_t* vbuf = nullptr;
  // The decoder's next reference picture; the future_* planes are written only when got_future
  // is 1 and otherwise keep their previous values.
  int got_future = 0;
  uint8_t* future_ybuf = nullptr;
  uint8_t* future_ubuf = nullptr;
  uint8_t* future_vbuf = nullptr;
  unsigned width = 0;    // the video decoder's picture size (its context, not the frame)
  unsigned height = 0;
  int ylinesize = 0;     // luma line size; consumers take half of it for chroma
};

// The out-pair of FFmpeg_Decode_Audio.
struct sample {
  int outsize = 0;    // bytes written to the output buffer
  int usedbytes = 0;  // bytes of the packet consumed
};

// One entry per stream of an opened medium, indexed by stream number. language and title are
// owned copies (FFmpeg allocations); codec_name is static text.
struct StreamTitle {
  int type = -1;  // 0 video, 1 audio, 2 subtitle, -1 any other kind
  char* language = nullptr;
  char* title = nullptr;
  const char* codec_name = nullptr;
};

// The packet the engine reads, queues and decodes. FFmpeg's AVPacket cannot be extended, so the
// two per-packet decode switches travel beside it in this wrapper: engine code reads the packet's
// fields through `av` (pkt->av->pts) and sets the switches on the wrapper.
struct VelkPacket {
  AVPacket* av = nullptr;  // owned; never null for a packet from FFmpeg_Malloc_Packet
  int decodebframe = 0;    // non-zero: decode B pictures
  int deblockenabled = 0;  // non-zero: run the in-loop deblocking filter
  // Audio only: the packet has been handed to the decoder whole; later calls collect the further
  // frames it holds. Cleared by FFmpeg_Read_Packet.
  int sent = 0;
};

// Abort flag for FFmpeg's blocking I/O: while it is 1, reads and the open fail. Atomic, since
// the stopping thread writes it and FFmpeg's reading thread polls it.
void set_abort_request(int abort);
// A deadline for FFmpeg's blocking I/O done on the calling thread (opens and reads): once
// monotonic_ms() reaches deadline_ms, that I/O fails as under the abort flag. 0 clears it. Per
// thread, so that the probe on the main thread bounds its own open without touching the engine's.
void set_io_deadline(int64_t deadline_ms);
// True when the calling thread's I/O deadline interrupted FFmpeg since the last call (clears it).
bool take_io_deadline_hit();
// An abort flag of the calling thread's own (null none), polled beside the process-wide one: a
// playback's thread keeps giving up its I/O after a later open has cleared the process-wide flag.
void set_thread_abort_flag(const std::atomic<int>* flag);
// The bounds of the opens of network inputs done on the calling thread (open_watch.h); every such
// open is watched, by these limits or the defaults. Every connection the open makes counts: the
// first, a seek's (a read of the medium's end), the segments and nested playlists of a playlist.
struct OpenWatchLimits {
  // No byte on any connection of the open for this long ends it (OpenCut::Silent), so that a
  // server that takes a connection and never answers, or stops answering part-way, ends the open
  // as one that stops sending ends a playback. 0: no silence limit.
  int silence_ms = 0;
  // An open that goes on receiving and never finishes ends (OpenCut::Endless) after this long in
  // all, or once it has opened this many connections (playlists that name each other).
  int total_ms = 25'000;
  int connections = 200;
  // A scan of the medium's end for its duration (a transport stream's) is given up after this
  // long; the medium then opens without a duration found there and plays from its start.
  int tail_scan_ms = 5'000;
};
enum class OpenCut { None, Silent, Endless };
void set_open_watch(const OpenWatchLimits& limits);
// What ended the calling thread's last open (clears it): the open then failed.
OpenCut take_open_cut();
// FFmpeg's interrupt callback, installed on every demuxer: 1 while the abort flag or the calling
// thread's own flag is set, or the calling thread's I/O deadline has passed.
int decode_interrupt_cb(void* opaque);
// From the interrupt callback: notes the bytes taken so far by the read that runs on the calling
// thread, if one does (FFmpeg_Read_Packet).
void note_read_progress();

// Opens `url` and fills `props`. want_*: -2 the first stream of the kind, -1 none, else a stream
// index; pick_last non-zero makes the last stream of each kind win. Stores a new StreamTitle
// table (total_stream entries) through `streams`. Returns 0 when the medium was opened (even
// with no usable stream), -1 when the input cannot be opened (the table pointer is then left
// alone and AVDecoderHnd is null). A local path that is not a regular file (a FIFO, a device, a
// folder) fails at once, without waiting for data that may never come.
int FFmpeg_Init_AVdecoder(const char* url, TVideoProperties* props, StreamTitle** streams,
                          int pick_last, int want_video, int want_audio, int want_subtitle,
                          int video_threads);

// Reads the next packet of the medium into `pkt` (its previous data is released first).
// Returns 0 or a negative FFmpeg error (end of input included). A read cut short by the calling
// thread's I/O deadline returns AVERROR(EAGAIN): the input is not at its end, and a later read
// goes on (the demuxer's I/O error state is cleared).
int FFmpeg_Read_Packet(DecoderHandle* handle, VelkPacket* pkt);
// The bytes the demuxer has taken from the medium's main connection so far (a playlist's own
// connection for HLS, not its segments'), counted while reads run: a read that waits inside the
// demuxer on data it cannot use still moves it. 0 for null. Any thread.
int64_t FFmpeg_Bytes_Read(const DecoderHandle* handle);
// A new empty packet with both switches 0; null when out of memory.
VelkPacket* FFmpeg_Malloc_Packet();
// Releases the packet's data and the packet itself; nothing for null.
void FFmpeg_Free_Packet(VelkPacket* pkt);
// Makes the packet own its data before it is queued; returns FFmpeg's result.
int FFmpeg_Copy_Packet(VelkPacket* pkt);

// Decodes one video packet into `picture`. Returns the bytes consumed (the packet's size) or a
// negative FFmpeg error. When a picture comes out, the packet's pts becomes the picture's
// best-effort timestamp. A packet without data is not sent (it would start draining); a picture
// the decoder still holds is collected instead.
int FFmpeg_Decode_Video(DecoderHandle* handle, VelkPacket* pkt, yuv2rgb* picture);
// Reads and decodes until the chosen video stream yields one picture (for the probe). Goes on
// past the decode error of single packets, reads at most kOneVideoMaxPackets packets, and drains
// the decoder at the end of input. Returns a value >= 0 with got_yuvframe 1, or a negative error
// (the read error, the last decode error, or AVERROR(EAGAIN) when the bound was reached).
constexpr int kOneVideoMaxPackets = 300;
int FFmpeg_Decode_OneVideo(DecoderHandle* handle, yuv2rgb* picture);
// Decodes one audio frame from `pkt` into `out` (capacity `out_capacity_bytes`) as interleaved
// signed 16-bit PCM, mono or stereo. A frame that does not fit is dropped (outsize 0). A packet
// holding several frames yields one frame per call with usedbytes 0; the call that finds no
// further frame reports the packet's whole size in usedbytes. Returns usedbytes or a negative
// FFmpeg error (then outsize is 0 and usedbytes the packet's size).
int FFmpeg_Decode_Audio(DecoderHandle* handle, VelkPacket* pkt, int16_t* out,
                        int out_capacity_bytes, sample* s);

// Seeks the demuxer to `ms`, clamped to the medium's start and duration; with a video decoder
// open, the demuxer is left in front of the video key frame at or before that time (the first
// one when the medium starts later). Returns FFmpeg's result, -1 without a handle. The caller
// flushes the decoders.
int FFmpeg_Seek_Decoder(DecoderHandle* handle, int ms);
// Flushes the open video and audio decoders; nothing without a handle.
void FFmpeg_Flush_Buffers(DecoderHandle* handle);

// `which`: 1 video, 0 audio, any other value subtitle. A timestamp in the chosen stream's time
// base to ms (0 when no stream of that kind was chosen or the timestamp is missing); also
// stored in *out when out is not null.
int64_t getpts_q2d(DecoderHandle* handle, int64_t ts, int64_t* out, int which);
// The packet's decode time in ms (dts, else pts), also stored in *out. For VP8 video a forward
// jump of more than 10,000 time-base units is replaced by the previous timestamp plus 50.
int64_t getrealpts(DecoderHandle* handle, const VelkPacket* pkt, int64_t* out, int which);

// Release, in this order: the video and audio decoders, then the handle itself.
void FFmpeg_Free_Video_Decoder(DecoderHandle* handle);
void FFmpeg_Free_Audio_Decoder(DecoderHandle* handle);
// Frees the record's extradata copy, closes the input (and any decoder still open) and frees the
// handle. The caller then sets AVDecoderHnd to null.
void FFmpeg_Free_Decoder_Last(DecoderHandle* handle, TVideoProperties* props);
// Frees a StreamTitle table of `count` entries; nothing for null.
void FFmpeg_Free_MediaInfo(StreamTitle* streams, int count);

}  // namespace velk
