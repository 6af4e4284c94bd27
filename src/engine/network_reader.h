// The network reader: one thread per playback of a network input that reads the demuxer ahead of
// the decoding threads and fills the packet queues up to their limits. It blocks in the read for
// as long as the source takes (a read is never cut short, so the demuxer never loses its place),
// and only a seek or a stop interrupts it (through FFmpeg's interrupt callback on a flag of its
// own); after an interrupted read the demuxer is seeked or closed, never read on.
//
// The video and audio threads take packets from the queues and never wait on the network.
//
// Locking: `work_mutex_` guards seek_ms_ and stopping_ and is held across one step of the thread
// (a read with its routing, or a seek); the read itself also takes the record's
// ffmpeg_read_lock. Order: the video thread's mutex, work_mutex_, ffmpeg_read_lock, queue mutexes.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace velk {

struct DecoderHandle;
struct TAVDecoderShared;
struct VelkPacket;

class NetworkReader : public std::enable_shared_from_this<NetworkReader> {
 public:
  // Sleep of the thread while the queues are full, at the end of input or while held.
  static constexpr int kIdleSleep_us = 10'000;
  // The queued bytes (all kinds together) at which the reader stops reading whatever the counts.
  static constexpr int kReadAheadBytes = 16 << 20;
  // A track counts as over before the end of input once the other track has been read this far
  // past its last packet: the demuxer gives the tracks interleaved, and less apart than this even
  // in transport streams whose sound runs seconds ahead of their pictures.
  static constexpr int64_t kTrackOverLead_ms = 5'000;

  // Starts the thread over the record's open demuxer (its chosen streams and queue limits set).
  // Null when no thread could be started.
  static std::shared_ptr<NetworkReader> start(TAVDecoderShared* shared);
  ~NetworkReader();
  NetworkReader(const NetworkReader&) = delete;
  NetworkReader& operator=(const NetworkReader&) = delete;

  // Interrupts a read that waits and returns once no step of the thread runs, holding it until
  // the returned lock is released. Call seekLocked while holding it.
  std::unique_lock<std::mutex> hold();
  // With the thread held: its next step seeks the demuxer to position_ms (on its own thread, so
  // that a source that does not answer keeps nobody else waiting); the end of input is forgotten.
  void seekLocked(int position_ms);
  // Ends the thread: interrupts a waiting read and returns once no step runs. From then on the
  // thread touches neither the record nor the demuxer.
  void stop();
  // Ends the thread's idle sleep now (the queues were just set up, so there is room to read).
  void wake();

  // Tests: the read the thread makes in place of FFmpeg_Read_Packet (null: that one again).
  using ReadFn = int (*)(DecoderHandle* handle, VelkPacket* pkt);
  static void setReadForTests(ReadFn read);

  // The last read failed (end of input or an error): the thread reads no more until a seek.
  bool atEnd() const { return at_end_.load(); }
  // The last step found the queues at their limits (or at kReadAheadBytes).
  bool full() const { return full_.load(); }
  // Monotonic ms of the last packet read (of the start while none came).
  int64_t lastPacket_ms() const { return last_packet_ms_.load(); }
  int64_t packetsRead() const { return packets_read_.load(); }
  // The bytes the demuxer has taken from the source since the last packet it gave (or the start
  // or the last seek): what a source sent that yielded nothing to play.
  int64_t bytesSinceLastPacket() const;
  // The video track has nothing more to give for a while as far as the reading shows: it is a
  // single still picture (a cover), or the audio has been read kTrackOverLead_ms past its last
  // packet (it has ended, or pauses). audioOver() the same the other way round.
  bool videoOver() const;
  bool audioOver() const;

 private:
  explicit NetworkReader(TAVDecoderShared* shared);
  void run();
  // The sleep between steps that found nothing to do: kIdleSleep_us, or until wake().
  void idleSleep();
  // One step under work_mutex_: false when the thread is to sleep before the next.
  bool step();
  bool wantsMore() const;
  // One read and its routing; false when the thread is to sleep before the next (nothing came
  // for now, or the read was interrupted).
  bool readOne();
  // Notes the time of a packet just read as its track's last.
  void noteTrackTime(const VelkPacket* pkt);

  TAVDecoderShared* const shared_;
  std::mutex work_mutex_;
  int seek_ms_ = -1;       // a seek for the next step, -1 none
  bool stopping_ = false;
  std::atomic<int> interrupt_{0};  // the thread's abort flag (set_thread_abort_flag)
  std::atomic<bool> at_end_{false};
  std::atomic<bool> full_{false};
  std::atomic<int64_t> last_packet_ms_{0};
  std::atomic<int64_t> packets_read_{0};
  std::atomic<int64_t> bytes_at_last_packet_{0};  // FFmpeg_Bytes_Read at the last packet
  // Media time of the last video and audio packet read: of the seek target after a seek, none
  // (kNoTime) before the first one without a seek.
  static constexpr int64_t kNoTime = INT64_MIN;
  std::atomic<int64_t> last_video_ms_{kNoTime};
  std::atomic<int64_t> last_audio_ms_{kNoTime};
  bool still_video_ = false;  // the video stream is an attached picture; set before the thread
  std::mutex wake_mutex_;
  std::condition_variable wake_cv_;
  bool woken_ = false;  // guarded by wake_mutex_: wake() came since the last idle sleep began
};

}  // namespace velk
