// The front object's playback control: each method is a thin step in front of the video thread
// object, which does the work. Main thread.
#include <chrono>
#include <thread>

#include "engine/av_decoder_lib.h"
#include "engine/demux_readers.h"
#include "engine/engine_screen.h"
#include "engine/idle_timer.h"
#include "engine/thread_video.h"
#include "library/media_item.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/memory_policy.h"
#include "platform/core/runloop.h"

namespace velk {

void AvDecoderLib::waitForRetiredPlayback() {
  if (!retiring_vthread_) return;
  platform::MainLoop& loop = platform::MainLoop::main();
  const int64_t until = monotonic_ms() + retire_wait_ms_;
  // The retiring thread may need the main thread (the ring's release), so keep the loop running.
  // Past the limit it is given up on, unless it is already giving back what it took (which
  // ends shortly): from then on it touches only what it holds itself.
  while (!retiring_vthread_->finished()) {
    if (monotonic_ms() >= until && retiring_vthread_->abandon()) {
      logf("engine: a stopped playback is still opening its medium after %lld ms; given up",
           static_cast<long long>(retire_wait_ms_));
      break;
    }
    if (loop.isLoopThread()) {
      loop.runOnce(2);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  retiring_vthread_.reset();
}

void AvDecoderLib::codec_init(EngineScreen* screen) {
  waitForRetiredPlayback();
  if (vthread) codec_stop();  // one playback at a time
  setVideoParent(screen);
  TAVDecoderShared& r = sharedinfo_;
  const std::shared_ptr<MediaItem> item = screen ? screen->mediaItem() : nullptr;

  r.want_videonum = item && r.need_sw_video ? item->videoIndex() : -1;
  r.want_audionum = item && r.need_sw_audio ? item->audioIndex() : -1;
  r.want_subtitlenum = item && r.need_sw_subtitle ? item->subtitleIndex() : -1;
  r.iPcmBufBase = pcm_out_buf_ ? alignPcmRingBase(pcm_out_buf_.get()) : nullptr;
  if (item && item->videoValid()) setIdleTimerDisabled(true);
  r.iPlaying = 3;
  r.audio_lr_channel = 0;
  r.fvolume = 0.0f;
  r.livestream = 0;
  r.read_error = 0;
  r.end_kind = 0;
  r.end_detail.clear();
  r.seektime = item ? item->currentTime() * 1000 : 0;
  r.filename = item ? item->mediaPath() : std::string();
  if (item && item->spItem() == MediaItem::kStream) {
    // The first stream of each kind the screen wants played.
    r.want_videonum = r.need_sw_video ? -2 : -1;
    r.want_audionum = r.need_sw_audio ? -2 : -1;
    r.want_subtitlenum = r.need_sw_subtitle ? -2 : -1;
    r.livestream = 1;
  }

  const uint64_t generation = playback_generation_.fetch_add(1, std::memory_order_acq_rel) + 1;
  vthread = std::make_shared<ThreadVideo>();
  if (before_open_hook_) vthread->setBeforeOpenHook(before_open_hook_);
  vthread->Thread_Video_Init(this, generation);
}

void AvDecoderLib::codec_start(int position_ms) {
  if (!vthread) return;
  // While the medium opens, the start waits for the open to finish (and is made then).
  if (vthread->deferStartWhileOpening(position_ms)) return;
  // A start that no seek-prepare went before (a remote-control seek) prepares itself.
  if (vthread->status.load() == ThreadVideo::kRunning) codec_seek_prepare();
  vthread->Thread_Video_Start(position_ms);
}

void AvDecoderLib::codec_pause() {
  if (!vthread || vthread->isOpening()) return;  // nothing plays yet
  setIdleTimerDisabled(false);
  vthread->Thread_Video_Pause();
}

void AvDecoderLib::codec_continue() {
  if (!vthread || vthread->isOpening()) return;  // nothing plays yet
  EngineScreen* screen = videoParent();
  const std::shared_ptr<MediaItem> item = screen ? screen->mediaItem() : nullptr;
  if (item && item->videoValid()) setIdleTimerDisabled(true);
  vthread->Thread_Video_Continue();
}

void AvDecoderLib::codec_seek_prepare() {
  if (!vthread || vthread->isOpening()) return;  // nothing plays yet
  vthread->Thread_Video_Pause();
  vthread->Thread_Video_Flush();
}

void AvDecoderLib::codec_stop() {
  if (!vthread) return;
  playback_generation_.fetch_add(1, std::memory_order_acq_rel);
  std::shared_ptr<ThreadVideo> stopping = std::move(vthread);
  vthread.reset();
  const bool torn_down = stopping->Thread_Video_Stop();
  // A thread still opening gives back what it took itself; one torn down here may still be
  // leaving its loop. Either way the next open (or probe, or the owner's close) waits for it, so
  // it never writes into the record of the playback that follows, nor into a freed one.
  if (!torn_down || (!retiring_vthread_ && !stopping->finished()))
    retiring_vthread_ = std::move(stopping);
  platform::releaseFreedMemory();  // what the playback's threads freed goes back to the system
}

VelkPacket* AvDecoderLib::Read_Subtitle_Packet(int t_ms) { return Read_Subtitle_Packets(&sharedinfo_, t_ms); }

}  // namespace velk
