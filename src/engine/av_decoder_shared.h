// The engine's shared playback record and the frame-ring slot it shares with the renderer.
//
// One record holds all the state of the one playback that runs at a time. The front object
// embeds it; the thread objects, the audio output callback, the hardware decoder, the player
// screen and the renderer keep a pointer to it and use its fields directly.
//
// Locking (which lock guards which field):
//  - Sync_Value_Lock: every write of AvSyncTime, AvSyncPts, VideoStartPlay and AudioStartPlay.
//    The clock rule reads the anchor without it (the fields are atomics).
//  - ffmpeg_read_lock: one demuxer read together with the routing and the put of the packet read
//    (demux_readers.h); it guards the demuxer inside iVideoProperties.AVDecoderHnd for reading
//    (and, on a network input, for the network reader's seeks).
//  - end_detail: written by the video thread before it reports its own end (or by the main
//    thread's stop), read on the main thread after the report; end_kind is atomic.
//  - Each queue (iAudioPktQueue, iVideoPktQueue, iSubTitlePktQueue, iPcmQueue) has its own
//    mutex; queue mutexes are leaf locks.
//  - The audio decode state (s, iAudioPkt, iNeedNextAudioPacket, iPktDecodedPcm, pktdatasave,
//    sstream, sonicbufbase) belongs to the audio thread; others change it only while holding the
//    audio thread object's mutex with the audio thread paused.
//  - The video thread's per-pass state (yuv_2_rgb, nearkeyts, needfirstframekey, seektime, the
//    decoder handle's video side) belongs to the video thread; the main thread changes it only
//    under the video thread object's mutex.
//  - Fields that one thread writes and others read without a lock are std::atomic (a value one
//    pass old is accepted). The ring counters publish the ring slots: write them with release,
//    read them with acquire.
//  - The rest (the player's wishes, the per-open set-up) is written before the threads that read
//    it are started, or only while no playback runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "avdecoder/alllib.h"
#include "engine/packet_queue.h"
#include "engine/engine_end.h"

struct sonicStreamStruct;  // the speed changer's stream (sonic.h)

namespace velk {

// One slot of the decoded-picture ring. The renderer allocates the ring (yuvnum slots, planes of
// widthmod8 x heightmod2 luma and a quarter of that per chroma plane, rows packed) and frees it;
// the engine writes the planes and the time and never frees them.
struct YUV_frame_info {
  uint8_t* y = nullptr;
  uint8_t* u = nullptr;
  uint8_t* v = nullptr;
  uint32_t pts_ms = 0;  // time of the picture; written by the engine only
  // The picture before it again (a starving stream's still picture); written by the engine only
  bool repeated = false;
};

// Size of the front object's PCM buffer, and the offset at which the ring wraps.
constexpr int kPcmOutBufBytes = 716'800;
constexpr unsigned kPcmRingWrapBytes = 409'600;

// The start of the PCM ring inside `buf`: the next 16-byte boundary, 1 to 16 bytes past `buf`
// (16 when `buf` is already aligned).
uint8_t* alignPcmRingBase(uint8_t* buf);

// The ring's plane size for a picture size: the width rounded down to a multiple of 8 and the
// height to a multiple of 2, but never below one block (8 x 2) for a picture that has any size:
// a picture narrower than 8 pixels fills the left of its slot instead of vanishing.
inline int ringPlaneWidth(int width) { return width <= 0 ? 0 : width < 8 ? 8 : width - width % 8; }
inline int ringPlaneHeight(int height) { return height <= 0 ? 0 : height < 2 ? 2 : height - height % 2; }

// What the main thread reads from the record without a lock, copied at one moment.
struct TAVDecoderSnapshot {
  int iPlaying = 0;
  int64_t display_pts = 0;
  int64_t iAudioRefPts = 0;
  int iEof = 0;
};

struct TAVDecoderShared {
  TAVDecoderShared() = default;
  ~TAVDecoderShared();
  TAVDecoderShared(const TAVDecoderShared&) = delete;
  TAVDecoderShared& operator=(const TAVDecoderShared&) = delete;

  // Clears every field for a new medium, as at app start: plain fields and atomics to 0 (the
  // decode API's records to their own cleared state), the queues emptied and left not set up,
  // a pending audio packet and a chunk in play freed. The locks are kept. Call only while no
  // engine thread runs; a decoder handle still open must have been closed (it is not freed here).
  void reset();
  // Frees the audio decode's pending packet (its own data pointer put back first) and the chunk in
  // play, and clears iAudioPkt, pktdatasave, iCurPcmBuf and iAudioNextPktTs. Call only while
  // neither an audio decode pass nor the output callback can run (a start, the audio thread's
  // stop).
  void releaseAudioState();
  TAVDecoderSnapshot snapshot() const;

  // The opened medium and its decoder handle (null while nothing is open). Written at each open
  // and close by the thread that opens, before it starts the threads that read it.
  TVideoProperties iVideoProperties;
  yuv2rgb yuv_2_rgb;  // the last decoded picture (video thread; the probe on the main thread)
  sample s;           // out-record of one audio decode (audio thread)

  std::atomic<int> yuvnum{0};  // ring slots: 4, or 1 with the hardware decoder
  std::atomic<YUV_frame_info*> sharedyuv{nullptr};  // the ring; set and cleared by the renderer
  std::atomic<int> hasvtb{0};  // 1 while video goes through the hardware decoder
  float iosversion = 0;        // OS version number (video thread)
  std::atomic<int64_t> display_pts{0};  // time of the frame shown last

  std::atomic<int> isusing_sysplay{0};  // the system player plays; the engine serves subtitles
  int need_sw_video = 0;                // the engine is to play that kind (player, main thread)
  int need_sw_audio = 0;
  int need_sw_subtitle = 0;
  int want_videonum = 0;     // stream to open: the number, -1 none, -2 the first of the kind
  int want_audionum = 0;
  int want_subtitlenum = 0;
  std::atomic<int> audio_lr_channel{0};  // 0 both, 1 left on both, 2 right on both, 3 silence

  int bitsPerChannel = 0;  // output sample width: 16 (audio set-up)
  int real_channel = 0;    // output channels: 1 or 2
  int pcm_num_unit = 0;    // PCM chunk size in bytes: 8192
  std::atomic<float> fvolume{0};  // gain, applied above 1.0, clamped to 10.0
  std::atomic<float> fspeed{0};   // playback speed, 1.0 normal
  int shifhtvalue = 0;            // fvolume x 2048, truncated (output callback)
  std::atomic<int> iPlaying{0};   // 1 playing, 2 paused, 3 stopped

  std::atomic<int> widthmod8{0};   // picture width rounded down to a multiple of 8
  std::atomic<int> heightmod2{0};  // picture height rounded down to a multiple of 2
  std::atomic<int> iMaxVideoPacketNum{0};  // queue limits of the readers
  std::atomic<int> iMaxAudioPacketNum{0};

  std::atomic<uint8_t*> iPcmBufBase{nullptr};  // start of the PCM ring (alignPcmRingBase)
  std::atomic<unsigned> iPcmDecodePos{0};      // where the next decode writes
  std::atomic<unsigned> iPcmRenderPos{0};      // where the chunk the output took last starts
  std::atomic<TPcmEntry*> iCurPcmBuf{nullptr}; // the chunk in play; owned by the output callback
  TPcmEntryQueue iPcmQueue;                    // decoded chunks waiting for the output

  std::atomic<int> decode_videobuf_index{0};  // pictures written into the ring since the start
  std::atomic<int> render_videobuf_index{0};  // pictures shown since the start
  int64_t lastflashtime = 0;                  // monotonic ms of the last shown frame (display)

  std::mutex ffmpeg_read_lock;  // serialises the readers (see above); created once, kept
  PacketQueue iAudioPktQueue;
  PacketQueue iVideoPktQueue;
  PacketQueue iSubTitlePktQueue;

  int64_t nearkeyts = 0;      // time of the first key frame queued behind the last video packet
  int needfirstframekey = 0;  // after a seek: drop video packets until a key frame
  int seektime = 0;           // start position in ms
  std::string filename;       // path or URL of the medium (an owned copy)
  sonicStreamStruct* sstream = nullptr;  // the speed changer (audio thread)
  uint8_t* sonicbufbase = nullptr;       // its 921,600-byte staging buffer (audio thread)

  std::mutex Sync_Value_Lock;  // the clock lock (see above); created once, kept
  std::atomic<uint64_t> AvSyncTime{0};  // clock anchor: monotonic ms
  std::atomic<int64_t> AvSyncPts{0};    // clock anchor: media ms
  std::atomic<int> VideoStartPlay{0};   // the display thread anchored since the last start
  std::atomic<int> AudioStartPlay{0};   // the output callback anchored; 0 asks it to anchor
  std::atomic<int64_t> iAudioRefPts{0}; // time of the chunk handed to the output last
  std::atomic<int64_t> iAudioRefEndPts{0}; // media time at the end of that chunk (output callback)
  // Where the bytes handed with it begin in the output's byte stream (enqueued since the output
  // was made): lets a harness map the output's audible position to media time.
  std::atomic<uint64_t> iAudioRefOutputByte{0};
  std::atomic<int> AudioPktDecodedNum{0};  // output callbacks that played a chunk
  // The audio input is used up: a decode pass found no packet left after the end of input
  // (audio thread writes, the output callback reads; cleared by each start).
  std::atomic<int> iAudioInputDone{0};
  // The output has handed out the last chunk: from here the clock runs on the monotonic clock
  // (output callback writes, under Sync_Value_Lock; cleared by each start).
  std::atomic<int> iAudioEnded{0};

  VelkPacket* iAudioPkt = nullptr;  // the audio packet being decoded (audio thread)
  int iNeedNextAudioPacket = 0;     // the audio decode must take a new packet
  int iPktDecodedPcm = 0;           // PCM bytes decoded so far from iAudioPkt
  uint8_t* pktdatasave = nullptr;   // iAudioPkt's data pointer as read, put back before freeing
  // Time (audio stream time base) right after the last timed audio packet, for the next packet
  // that comes without one; INT64_MIN (no value) when unknown (audio thread; cleared at a start).
  int64_t iAudioNextPktTs = INT64_MIN;

  std::atomic<int> quit_outside{0};  // the playback was stopped from outside
  std::atomic<int> iEof{0};          // a read of the medium failed (its end or an error)
  // A network reader thread fills the packet queues (network inputs): the demux readers then only
  // take from their queues and never read the medium themselves. Set by the video thread.
  std::atomic<int> read_ahead{0};
  // The result of the read that set iEof (AVERROR_EOF at a clean end), 0 before one failed.
  std::atomic<int> read_error{0};
  // How the playback ended (EngineEnd), None while it plays; the first end recorded wins.
  std::atomic<int> end_kind{0};
  // Words on the end (a read error's text, the stall), or empty: written by the thread that
  // recorded the end, read only once the playback's threads are done (velk-play, tests).
  std::string end_detail;

  // Records the end once: false when an end was recorded already.
  bool recordEnd(EngineEnd kind, std::string detail = {}) {
    int none = static_cast<int>(EngineEnd::None);
    if (!end_kind.compare_exchange_strong(none, static_cast<int>(kind))) return false;
    end_detail = std::move(detail);
    return true;
  }
  EngineEnd endKind() const { return static_cast<EngineEnd>(end_kind.load()); }
  std::atomic<int> livestream{0};    // the medium is a network stream
};

}  // namespace velk
