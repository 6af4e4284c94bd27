// The video thread, the engine's master: opens the medium, chooses the limits and the decode
// path, asks the screen for the frame ring, starts the display and audio threads, then reads and
// decodes video into the ring until the input ends or the playback is stopped. It also carries
// out the control operations the front object forwards.
//
// Locking: `mutex` guards `status` changes and one working pass (the main thread's control
// methods take it through `gate_`, so that the loop steps back while a control call waits);
// `phase_mutex_` guards the hand-over of the tear-down between a stop and a running open.
// Lock order: `mutex`, then the display or audio thread's `mutex`, then Sync_Value_Lock; a
// start holds `mutex` while it holds the network reader (network_reader.h).
//
// A network input opens under the open watch (open_watch.h): a source silent for the stall limit
// on every connection of the open ends the playback as stalled, one that never finishes as failed.
// It is then read by a NetworkReader of this playback; the video thread then watches its
// queues: a playback whose video or audio queue runs dry before the end of the input pauses its
// outputs until enough has come (one that starves before its first picture shows that picture
// meanwhile), and one that waits past the stall limit ends as stalled.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/control_gate.h"
#include "engine/engine_thread.h"
#include "engine/yuv_ring_copy.h"

namespace velk {

class EngineScreen;
class HwVideoDecoder;
class MediaItem;
class NetworkReader;
class ThreadAudio;
class ThreadDisplay;
struct VelkPacket;

// The playable speeds (the player's speed steps stay within them).
constexpr float kMinPlaySpeed = 0.3f;
constexpr float kMaxPlaySpeed = 4.0f;
inline bool isPlayableSpeed(float speed) {
  return std::isfinite(speed) && speed >= kMinPlaySpeed && speed <= kMaxPlaySpeed;
}

class ThreadVideo : public EngineThread {
 public:
  // Sleeps of the loop: ring full, no packet, paused, a pass without video.
  static constexpr int kRingFullSleep_us = 10'000;
  static constexpr int kNoPacketSleep_us = 10'000;
  static constexpr int kFirstPacketSleep_us = 1'000;
  static constexpr int kPausedSleep_us = 10'000;
  static constexpr int kNoVideoSleep_us = 10'000;
  static constexpr int kAfterReadSleep_us = 50;
  static constexpr int kHardwareSpinSleep_us = 100;
  // The shortest wait while the hardware frame list is full.
  static constexpr int kHardwareFullSleep_us = 1'000;
  // Packets read (and dropped) per pass when a medium has neither pictures nor playable sound.
  static constexpr int kSilentReadBatch = 64;
  // At the end of input, the wait for the frame list or the ring to drain ends when no picture
  // has left it for this long (or three frame durations, if longer).
  static constexpr int64_t kDrainStall_ms = 1'000;
  // Network inputs (read ahead by a NetworkReader): the packet limits of the queues, which are
  // the read-ahead buffer, bounded in bytes by the reader.
  static constexpr int kNetworkVideoPackets = 150;
  static constexpr int kNetworkAudioPackets = 150;
  // Once playing, packet queues that run empty before the end of the input pause the pictures,
  // the sound and the clock (the loading indicator shows) until this much media is queued again,
  // the reader has filled the queues or the input has ended.
  static constexpr int64_t kResumeBuffer_ms = 1'000;
  // A playback that waits this long for data without a packet coming ends as stalled.
  static constexpr int kStallLimit_ms = 12'000;
  // ... unless the source went on sending at this mean rate or more meanwhile, none of which gave
  // a packet (a server that sends noise): that playback ends as failed. No real packet takes the
  // stall limit to come at this rate (1.5 MiB in 12 s).
  static constexpr int64_t kUnplayableBytes_per_s = 128 * 1024;
  // Tests: another stall limit (0: kStallLimit_ms again).
  static void setStallLimit_ms(int limit_ms);
  static int stallLimit_ms();

  // Main thread (codec_init): avlib, ishared = its record, status 3, then starts the loop
  // thread and returns at once. `generation` names this playback in what it posts to the main
  // thread; a post whose playback is no longer the front object's current one is dropped.
  void Thread_Video_Init(AvDecoderLib* lib, uint64_t generation);
  // Restart from position_ms: seek, empty the queues, restart the display and audio threads.
  // Quiets the display and audio threads itself first, so that it is safe without a preceding
  // pause and flush.
  void Thread_Video_Start(int position_ms);
  void Thread_Video_Pause();
  void Thread_Video_Continue();
  // Empty the engine before a seek; it stays paused until the next start.
  void Thread_Video_Flush();
  // Stop and close everything (main thread). Returns false when the stop came while the thread
  // was still opening the medium: the video thread then gives back what it took and ends by
  // itself (see finished()).
  bool Thread_Video_Stop();
  // Copy the current picture into the next ring slot with time t_ms.
  void Copy_YUV_ToBuf(int64_t t_ms);

  // The video thread is still opening the medium (its display and audio threads may not exist
  // yet); control calls other than the stop and the start wait for the playback to start.
  bool isOpening();
  // Main thread: while the medium is still opening, keeps position_ms as the start to make once
  // the open is done (the last one asked wins) and returns true; false once the playback runs.
  bool deferStartWhileOpening(int position_ms);
  // Main thread, after a stop during the open: gives up on this playback. From then on its thread
  // frees only what it holds itself and never touches the record again. False when its thread
  // is already giving back what it took (it then finishes shortly).
  bool abandon();
  // Test hook: runs on the video thread right before the medium is opened.
  void setBeforeOpenHook(std::function<void()> hook) { before_open_hook_ = std::move(hook); }
  // The loop has returned and touches nothing any more.
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  uint64_t generation() const { return generation_; }

  std::shared_ptr<ThreadDisplay> dthread;  // owned; null without video
  std::shared_ptr<ThreadAudio> athread;    // owned; null without audio

 protected:
  void runLoop() override;
  void Thread_Video_Loop();

 private:
  enum class PassEnd { Next, EndOfInput, Stalled, Quit };

  enum class OpenResult { Opened, Stopped, Silent, Unplayable };

  // The opening, in its steps below; false when the thread ends without playing (stop, or
  // nothing to play).
  bool open();
  // The path to open (copied into the record), with what the last medium left closed.
  std::string takeMediaPath();
  // Opens the medium into the record (a network input under the open watch of the stall limit);
  // Stopped when a stop came meanwhile (the record then untouched), Silent when the source sent
  // nothing for the stall limit, Unplayable when nothing in it can be played.
  OpenResult openMedium(const std::string& path, bool network);
  // The packet queues' limits: a network input's are its read-ahead buffer.
  void setPacketLimits(bool network);
  // The ring's size, the frame duration and the decode path.
  void prepareDecoding();
  // Asks the screen for the frame ring; false when the open ends there (a stop, or no ring).
  bool takeRing();
  void startOutputThreads();
  // Starts the reader of a network input and the playback, then the starts asked for during the
  // open; false when a stop came meanwhile.
  bool startPlaying(bool network);
  // Ends an open that found nothing to play (or got no frame ring) as an unopenable medium, or as
  // stalled when its network source never answered: the screen gets its one end report unless a
  // stop came first. Returns false.
  bool endUnopened(bool silent_source = false);
  // One working pass with `mutex` held; sets sleep_us for the loop to sleep after releasing it.
  // Its steps, in order: the network input's watch (or the loading notice of a local stream),
  // the end of the input, the play speed, then a pass of the video (or one without video).
  PassEnd workingPass(int64_t* sleep_us);
  // The packets queued per kind, and the decoded sound.
  struct QueueCounts {
    int video = 0;
    int audio = 0;
    int pcm = 0;
    bool empty() const { return video == 0 && audio == 0 && pcm == 0; }
  };
  QueueCounts countQueues() const;
  // Network inputs: watches the queues (watchNetworkQueues) and posts the loading notices; true
  // when the playback has stalled.
  bool watchNetworkInput(const QueueCounts& queued);
  // Records the end of a playback that waited past the stall limit: stalled, or failed when its
  // source went on sending nothing playable meanwhile (kUnplayableBytes_per_s).
  PassEnd endStalled();
  // Beside the system player the engine serves the subtitle stream alone.
  bool subtitlesOnly() const;
  // The queues are empty at the end of the input and the pictures are shown.
  bool inputExhausted(const QueueCounts& queued);
  // Records the end of the input as finished, or as failed after a read error.
  PassEnd endOfInput();
  // Applies the screen's play speed when it changed and is playable.
  void followPlaySpeed();
  PassEnd passWithoutVideo(int64_t* sleep_us);
  // The input has ended and the video queue is empty.
  bool videoInputUsedUp() const;
  // Takes one video packet and decodes it, unless the ring (or the frame list) is full.
  PassEnd videoPass(int64_t* sleep_us);
  // No video packet was queued: the end-of-input drain, or a starving stream's still picture.
  void noVideoPacket(HwVideoDecoder* hw, int64_t* sleep_us);
  // Sets how much of the decode the packet gets; true when it is late before a key frame that
  // is due soon, and the queue has been dumped up to that key frame (the packet is not decoded).
  bool dropLatePacket(VelkPacket* pkt, HwVideoDecoder* hw);
  void postLoadingNotices(bool loading);
  // Network inputs: pauses the outputs while the playback starves and starts them again once
  // enough is queued (kResumeBuffer_ms); true when the playback has waited for data past the
  // stall limit without a packet coming.
  bool watchNetworkQueues(bool starved);
  // The tracks the playback waits for when their queue runs dry: those that are not over
  // (NetworkReader::videoOver, audioOver).
  bool waitsForVideo() const;
  bool waitsForAudio() const;
  // The media time the queues of the tracks waited for span (the shorter; the sound's with its
  // decoded chunks), in ms.
  int64_t queuedSpan_ms() const;
  // The media time of the decoded sound queued for the output, in ms.
  int64_t decodedSound_ms() const;
  // The display and the sound stop (a pause) or go on from the next picture and chunk (as a
  // continue does); the caller holds `mutex`.
  void pauseOutputs();
  void startOutputs();
  // End of input: collects the pictures the decoder still holds. True once it holds none.
  bool drainDecoder(int64_t* sleep_us);
  // End of input in software decoding: true once the display has shown what the ring holds (or
  // nothing has left it for kDrainStall_ms).
  bool ringShown();
  // End of input on the hardware path: lets the frame list drain; drained_ once it is empty.
  void drainHardware(HwVideoDecoder* hw, int64_t* sleep_us);
  // While the hardware frame list is full: the display takes its earliest picture when that is
  // due, and can take the next only once a decode has filled the list again, so the wait ends
  // then (between 1 and 10 ms).
  int64_t frameListWait_us(HwVideoDecoder* hw) const;
  // Decodes one packet in software into the ring.
  void decodeSoftware(VelkPacket* pkt);
  // The picture's time; a missing or negative one becomes the previous time plus a frame.
  int64_t pictureTime(const VelkPacket* pkt);
  // Copies a picture into the next ring slot with time t_ms; `repeated`: the picture shown last,
  // again.
  void copyPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int64_t t_ms, bool repeated = false);
  // Gives back the display and audio threads, the ring, the queues and the decoders.
  void tearDown();
  void releaseRing();
  // After a stop during the open: true when this thread is to give back what it took (it can no
  // longer be given up on then); false when it was given up on and must leave the record alone.
  bool beginTearDown();
  // Runs fn on the main thread and waits, if this playback is still the current one.
  void postToScreenAndWait(void (*fn)(ThreadVideo*));
  bool isCurrentPlayback() const;
  bool stopRequested() const { return stop_requested_.load(std::memory_order_acquire); }

  ControlGate gate_;
  uint64_t generation_ = 0;
  EngineScreen* screen_ = nullptr;
  std::shared_ptr<MediaItem> item_;
  std::atomic<bool> finished_{false};
  bool sound_dropped_ = false;  // the medium's sound had no output and plays without it

  // phase_mutex_ guards opening_, pending_start_ms_, abandoned_, tearing_down_ and the decision
  // who tears down.
  std::mutex phase_mutex_;
  bool opening_ = true;
  int pending_start_ms_ = -1;  // a start asked for during the open, -1 none
  bool abandoned_ = false;     // given up on after a stop during the open (abandon())
  bool tearing_down_ = false;  // this thread gives back what it took after a stop
  std::atomic<bool> stop_requested_{false};
  std::atomic<int> abort_flag_{0};  // this playback's own abort flag (set_thread_abort_flag)
  std::function<void()> before_open_hook_;  // set before the thread starts

  // Video-thread state of the current run (reset by each start under `mutex`).
  bool decoded_any_ = false;
  bool drain_started_ = false;
  bool drained_ = false;
  bool hw_draining_ = false;
  int hw_left_ = -1;             // pictures in the frame list at the last drain pass
  int64_t hw_progress_ms_ = 0;   // when that count last changed (or the playback continued)
  int ring_left_ = -1;           // pictures in the ring at the last end-of-input pass
  int64_t ring_progress_ms_ = 0; // when that count last changed (or the playback continued)
  int64_t last_picture_ms_ = -1;
  int64_t frame_ms_ = 40;
  bool loading_posted_ = false;
  bool loading_known_ = false;
  // Network inputs: the reader thread (created before the first start, stopped by the
  // tear-down) and the starvation state of the current run.
  std::shared_ptr<NetworkReader> reader_;
  bool buffering_ = false;       // starved (also at the start): the outputs are paused for data
  int64_t wait_began_ms_ = -1;   // when the current wait for data began, -1 none
  YuvRingCopier copier_;
};

}  // namespace velk
