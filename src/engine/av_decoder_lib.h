// The engine front object: the one object through which the rest of the system uses the
// playback engine. It embeds the shared record, owns the stream table of the medium opened last,
// the PCM ring memory and, while a playback runs, the video thread object.
//
// Its methods run on the main thread, except get_shareinfo and videoParent, which the engine's
// threads also call.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "avdecoder/alllib.h"
#include "engine/av_decoder_shared.h"

namespace velk {

class EngineScreen;
class MediaItem;
class ThreadVideo;

class AvDecoderLib {
 public:
  // The probe's time limit for opening the medium and for reading its first picture, each.
  static constexpr int kProbeDeadline_ms = 15'000;
  // How long a new playback or probe waits for a video thread that is leaving its open before
  // it gives up on it.
  static constexpr int kRetireWait_ms = 30'000;

  // Allocates the PCM ring memory (kPcmOutBufBytes).
  AvDecoderLib();
  // Stops a running playback and waits for one stopped while still opening (as a new playback
  // does), then frees the PCM ring memory and the stream table.
  ~AvDecoderLib();
  AvDecoderLib(const AvDecoderLib&) = delete;
  AvDecoderLib& operator=(const AvDecoderLib&) = delete;

  // No stream table: FileStreamInfo null, totalstreamnum 0 (the old table is not freed).
  void setInitMediaInfo();

  // The embedded record, valid for the object's life. Any thread.
  TAVDecoderShared* get_shareinfo() { return &sharedinfo_; }
  // What the main thread reads from the record without a lock, copied now.
  TAVDecoderSnapshot sharedinfo() const { return sharedinfo_.snapshot(); }

  // The player screen the engine reports to; not owned (a screen clears it when it goes away).
  EngineScreen* videoParent() const { return video_parent_.load(std::memory_order_acquire); }
  void setVideoParent(EngineScreen* screen) { video_parent_.store(screen, std::memory_order_release); }

  // The stream table of the medium opened last (owned; null when there is none), one entry per
  // stream. The setter does not free the old table.
  StreamTitle* FileStreamInfo() const { return file_stream_info_.load(std::memory_order_acquire); }
  void setFileStreamInfo(StreamTitle* table) { file_stream_info_.store(table, std::memory_order_release); }
  int totalstreamnum() const { return totalstreamnum_.load(std::memory_order_acquire); }
  void setTotalstreamnum(int count) { totalstreamnum_.store(count, std::memory_order_release); }

  // The PCM ring memory, kPcmOutBufBytes long; null when it could not be allocated.
  uint8_t* Pcm_Out_Buf() const { return pcm_out_buf_.get(); }

  // The media probe: opens the record's medium, fills its picture size, duration, descriptions
  // and validity, reports to videoParent (fillMediaInfo) and closes everything again. Blocks the
  // main thread at most kProbeDeadline_ms for the open and as long again for the first picture;
  // a source that stalls past either ends the probe as a medium that cannot be opened (size and
  // duration 0, descriptions and validity untouched). No playback may run. Always 0.
  int codec_get_preview(MediaItem* item);

  // Gain (applied by the audio output above 1.0).
  void setVolume(float volume) { sharedinfo_.fvolume = volume; }
  // 0 both channels, 1 left on both sides, 2 right on both sides, 3 silence.
  void setChannel(int channel) { sharedinfo_.audio_lr_channel = channel; }

  // Playback control; each is a thin step in front of the video thread object.
  void codec_init(EngineScreen* screen);
  void codec_start(int position_ms);
  void codec_pause();
  void codec_continue();
  void codec_seek_prepare();
  void codec_stop();
  // The embedded subtitle read (Read_Subtitle_Packets); the caller frees the packet it gets.
  VelkPacket* Read_Subtitle_Packet(int t_ms);

  // Names the current playback; changes at every codec_init and codec_stop. The video thread
  // drops what it posted to the main thread for a playback that is no longer current.
  uint64_t playbackGeneration() const { return playback_generation_.load(std::memory_order_acquire); }
  // The running playback's video thread object, or null.
  std::shared_ptr<ThreadVideo> videoThread() const { return vthread; }
  // Main thread: waits (running the main loop meanwhile) until a video thread that was stopped
  // while it was still opening its medium has given everything back, or gives up on it after
  // kRetireWait_ms (it then never touches the record again). A probe or a new playback must not
  // start before, since both reuse the shared record.
  void waitForRetiredPlayback();

  // Test hook: the probe's time limit (kProbeDeadline_ms unless changed).
  void setProbeDeadline_ms(int ms) { probe_deadline_ms_ = ms; }
  // Test hooks: the wait for a retiring playback (kRetireWait_ms unless changed), and a function
  // each new playback's video thread runs right before it opens its medium.
  void setRetireWait_ms(int ms) { retire_wait_ms_ = ms; }
  void setBeforeOpenHook(std::function<void()> hook) { before_open_hook_ = std::move(hook); }

  // Closes the record's decoder handle, if one is open (video and audio decoders, then the
  // handle), and sets AVDecoderHnd to null. Only while no engine thread uses the handle.
  void closeDecoder();

 private:

  TAVDecoderShared sharedinfo_;
  std::atomic<StreamTitle*> file_stream_info_{nullptr};
  std::atomic<int> totalstreamnum_{0};
  std::shared_ptr<ThreadVideo> vthread;  // the running playback's video thread object
  std::shared_ptr<ThreadVideo> retiring_vthread_;  // stopped during its open, still finishing
  std::atomic<uint64_t> playback_generation_{0};
  std::unique_ptr<uint8_t[]> pcm_out_buf_;
  std::atomic<EngineScreen*> video_parent_{nullptr};
  int probe_deadline_ms_ = kProbeDeadline_ms;
  int retire_wait_ms_ = kRetireWait_ms;
  std::function<void()> before_open_hook_;
};

}  // namespace velk
