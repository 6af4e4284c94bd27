// The video thread: opening, the loop with its passes, and the control operations.
#include "engine/thread_video.h"

#include <chrono>
#include <algorithm>
#include <cstring>
#include <thread>

#include "app/app_config.h"
#include "app/data_helper.h"
#include "avdecoder/alllib.h"
#include "avdecoder/decoder_handle.h"
#include "avdecoder/open_rules.h"
#include "engine/av_clock.h"
#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "engine/demux_readers.h"
#include "engine/engine_screen.h"
#include "engine/hw_video_decoder.h"
#include "engine/idle_timer.h"
#include "engine/network_reader.h"
#include "engine/packet_queue.h"
#include "engine/queue_helpers.h"
#include "engine/thread_audio.h"
#include "engine/thread_display.h"
#include "library/media_item.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/core/runloop.h"

extern "C" {
#include <libavutil/error.h>
}

namespace velk {

namespace {

bool isKeyFrame(const VelkPacket* pkt) { return pkt && pkt->av && (pkt->av->flags & AV_PKT_FLAG_KEY); }

platform::MainLoop& mainLoop() { return platform::MainLoop::main(); }

void closeDecoders(TVideoProperties* p) {
  if (!p->AVDecoderHnd) return;
  FFmpeg_Free_Video_Decoder(p->AVDecoderHnd);
  FFmpeg_Free_Audio_Decoder(p->AVDecoderHnd);
  FFmpeg_Free_Decoder_Last(p->AVDecoderHnd, p);
  p->AVDecoderHnd = nullptr;
}

void closeDecoders(TAVDecoderShared* r) { closeDecoders(&r->iVideoProperties); }

std::atomic<int> g_stall_limit_ms{0};  // tests' stall limit, 0 none

// Words on a failed read's result.
std::string readErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// Words on an end after the stall limit: "<what> came for N s".
std::string stallDetail(const char* what) {
  return std::string(what) + " came for " + std::to_string(ThreadVideo::stallLimit_ms() / 1000) + " s";
}

}  // namespace

void ThreadVideo::setStallLimit_ms(int limit_ms) { g_stall_limit_ms = limit_ms; }

int ThreadVideo::stallLimit_ms() {
  const int limit = g_stall_limit_ms.load();
  return limit > 0 ? limit : kStallLimit_ms;
}

// ---- life ----

void ThreadVideo::Thread_Video_Init(AvDecoderLib* lib, uint64_t generation) {
  avlib = lib;
  ishared = lib->get_shareinfo();
  generation_ = generation;
  status = kStopped;
  if (!startThread()) {
    ishared->iPlaying = 3;
    finished_.store(true, std::memory_order_release);
  }
}

void ThreadVideo::runLoop() {
  // This playback's own abort flag: it stays raised after a stop even when a later open clears
  // the process-wide one.
  set_thread_abort_flag(&abort_flag_);
  Thread_Video_Loop();
  set_thread_abort_flag(nullptr);
  finished_.store(true, std::memory_order_release);
}

bool ThreadVideo::deferStartWhileOpening(int position_ms) {
  std::lock_guard<std::mutex> lk(phase_mutex_);
  if (!opening_) return false;
  pending_start_ms_ = position_ms;
  return true;
}

bool ThreadVideo::abandon() {
  std::lock_guard<std::mutex> lk(phase_mutex_);
  if (tearing_down_ || !opening_) return false;
  abandoned_ = true;
  return true;
}

bool ThreadVideo::beginTearDown() {
  std::lock_guard<std::mutex> lk(phase_mutex_);
  if (abandoned_) return false;
  tearing_down_ = true;
  return true;
}

bool ThreadVideo::isOpening() {
  std::lock_guard<std::mutex> lk(phase_mutex_);
  return opening_;
}

bool ThreadVideo::isCurrentPlayback() const { return avlib->playbackGeneration() == generation_; }

void ThreadVideo::postToScreenAndWait(void (*fn)(ThreadVideo*)) {
  std::shared_ptr<ThreadVideo> self = std::static_pointer_cast<ThreadVideo>(shared_from_this());
  mainLoop().postAndWait([self, fn] {
    if (self->isCurrentPlayback()) fn(self.get());
  });
}

// ---- opening ----

bool ThreadVideo::endUnopened(bool silent_source) {
  TAVDecoderShared* r = ishared;
  {
    // From here a stop tears down on the main thread (the decoder handle may be open). A stop
    // that came first owns the tear-down (and the record, once given up on).
    std::lock_guard<std::mutex> lk(phase_mutex_);
    if (stopRequested()) {
      if (!abandoned_) {
        tearing_down_ = true;
        r->iPlaying = 3;
      }
      return false;
    }
    r->iPlaying = 3;
    opening_ = false;
  }
  if (silent_source)
    r->recordEnd(EngineEnd::Stalled, stallDetail("no data"));
  else
    r->recordEnd(EngineEnd::Failed, "the medium cannot be opened or holds nothing to play");
  if (!r->isusing_sysplay) {
    postToScreenAndWait([](ThreadVideo* self) {
      if (self->screen_) self->screen_->StopPlayAndSwitchView();
    });
  }
  return false;
}

bool ThreadVideo::open() {
  const std::string path = takeMediaPath();
  const bool network = open_rules::isNetworkAddress(path);
  if (before_open_hook_) before_open_hook_();
  const OpenResult opened = openMedium(path, network);
  if (opened == OpenResult::Stopped) return false;
  if (opened != OpenResult::Opened) return endUnopened(opened == OpenResult::Silent);
  setPacketLimits(network);
  prepareDecoding();
  if (!takeRing()) return false;
  startOutputThreads();
  return startPlaying(network);
}

std::string ThreadVideo::takeMediaPath() {
  TAVDecoderShared* r = ishared;
  screen_ = avlib->videoParent();
  item_ = screen_ ? screen_->mediaItem() : nullptr;
  r->quit_outside = 0;
  r->read_ahead = 0;
  // The open works on copies of its own: a playback given up on while still opening must never
  // write into the record (or read its path) once a new playback owns it.
  const std::string path = item_ && screen_ ? screen_->mediaLocation(item_->mediaPath()) : r->filename;
  r->filename = path;
  closeDecoders(r);
  if (StreamTitle* old = avlib->FileStreamInfo()) {
    FFmpeg_Free_MediaInfo(old, avlib->totalstreamnum());
    avlib->setFileStreamInfo(nullptr);
    avlib->setTotalstreamnum(0);
  }
  return path;
}

ThreadVideo::OpenResult ThreadVideo::openMedium(const std::string& path, bool network) {
  TAVDecoderShared* r = ishared;
  TVideoProperties& p = r->iVideoProperties;
  const int want_video = r->want_videonum;
  const int want_audio = r->want_audionum;
  const int want_subtitle = r->want_subtitlenum;
  TVideoProperties opened_props;
  StreamTitle* table = nullptr;
  // A network source that stops sending during the open ends it as one that stops sending ends a
  // playback; one that sends without end fails.
  OpenWatchLimits limits;
  limits.silence_ms = network ? stallLimit_ms() : 0;
  set_open_watch(limits);
  const int opened = FFmpeg_Init_AVdecoder(path.c_str(), &opened_props, &table, 0, want_video, want_audio,
                                           want_subtitle, AppConfig::getNumberOfCores());
  set_open_watch(OpenWatchLimits{});
  const OpenCut cut = take_open_cut();
  {
    std::lock_guard<std::mutex> lk(phase_mutex_);
    if (stopRequested()) {
      closeDecoders(&opened_props);
      FFmpeg_Free_MediaInfo(table, opened_props.total_stream);
      if (!abandoned_) {
        tearing_down_ = true;
        r->iPlaying = 3;
      }
      return OpenResult::Stopped;
    }
    p = opened_props;
  }
  avlib->setFileStreamInfo(table);
  avlib->setTotalstreamnum(p.total_stream);
  if (cut == OpenCut::Silent) return OpenResult::Silent;
  if (opened < 0) return OpenResult::Unplayable;
  // Audio whose sample rate reads 0 cannot be timed or played: the medium plays without it (its
  // packets are then not queued at all).
  if (p.iHasAudio && p.iSampleRate == 0) {
    logf("engine: audio stream %d has no sample rate; playing without sound", p.iAudioStreamNum);
    FFmpeg_Free_Audio_Decoder(p.AVDecoderHnd);
    p.iHasAudio = 0;
  }
  return p.iHasVideo || p.iHasAudio || p.iHasSubTitle ? OpenResult::Opened : OpenResult::Unplayable;
}

void ThreadVideo::setPacketLimits(bool network) {
  TAVDecoderShared* r = ishared;
  const TVideoProperties& p = r->iVideoProperties;
  if (network) {
    // The queues are the read-ahead buffer that rides over the network's bursts and pauses.
    r->iMaxVideoPacketNum = kNetworkVideoPackets;
    r->iMaxAudioPacketNum = kNetworkAudioPackets;
    return;
  }
  r->iMaxVideoPacketNum = 150;
  r->iMaxAudioPacketNum = 50;
  const StreamTitle* table = avlib->FileStreamInfo();
  const int audio_index = item_ ? item_->audioIndex() : -1;
  if (p.iHasAudio && table && audio_index >= 0 && audio_index < p.total_stream && table[audio_index].codec_name &&
      std::strcmp(table[audio_index].codec_name, "ape") == 0) {
    r->iMaxAudioPacketNum = 7;
  }
}

void ThreadVideo::prepareDecoding() {
  TAVDecoderShared* r = ishared;
  TVideoProperties& p = r->iVideoProperties;
  const bool stream = r->livestream.load() != 0;
  if (stream && item_) {
    item_->setWidth(p.iWidth);
    item_->setHeight(p.iHeight);
  }
  r->nearkeyts = 0;
  // The ring's size comes from the media record; a record without a size (no probe ran) takes
  // the opened stream's.
  int width = item_ ? item_->width() : 0;
  int height = item_ ? item_->height() : 0;
  if (width <= 0 || height <= 0) {
    width = p.iWidth;
    height = p.iHeight;
  }
  r->widthmod8 = ringPlaneWidth(width);
  r->heightmod2 = ringPlaneHeight(height);
  r->hasvtb = 0;
  r->iosversion = AppConfig::getIOSVersion();
  FFmpeg_Flush_Buffers(p.AVDecoderHnd);
  frame_ms_ = p.iFps > 0 ? 1000 / p.iFps : 40;

  // Decode path: the hardware decoder only for a file whose video the screen reports as H.264.
  if (stream || !screen_ || screen_->getIs264() == 0) p.max_ref_frames = -1;
  HwVideoDecoder* hw = hwVideoDecoder();
  if (p.iHasVideo && hw && p.max_ref_frames >= 0 && p.h264_extradata_size >= 1 && p.h264_extradata_buf &&
      hw->DarwinHasVideoToolboxDecoder() == 1) {
    r->hasvtb = hw->videotoolbox_init(r) == 1 ? 1 : 0;
  }
  r->yuvnum = r->hasvtb ? 1 : 4;
}

bool ThreadVideo::takeRing() {
  TAVDecoderShared* r = ishared;
  const bool video = r->iVideoProperties.iHasVideo != 0;
  if (video && screen_) {
    AvDecoderLib* lib = avlib;
    EngineScreen* screen = screen_;
    mainLoop().postAndWait([screen, lib] { screen->Opengl_Init_Yuvbuf_VC(lib); });
  }
  if (stopRequested()) {
    if (beginTearDown()) {
      tearDown();
      r->iPlaying = 3;
    }
    return false;
  }
  // A ring that could not be allocated ends the playback as a medium that cannot be opened.
  if (video && screen_ && !r->sharedyuv.load(std::memory_order_acquire)) return endUnopened();
  return true;
}

void ThreadVideo::startOutputThreads() {
  TVideoProperties& p = ishared->iVideoProperties;
  if (p.iHasVideo) {
    dthread = std::make_shared<ThreadDisplay>();
    dthread->Thread_Display_Init(avlib);
  }
  if (p.iHasAudio) {
    athread = std::make_shared<ThreadAudio>();
    athread->Thread_Audio_Init(avlib);
    // No output for this sound: the medium plays without it (its packets are not queued).
    if (!athread->playQueue) {
      athread.reset();
      p.iHasAudio = 0;
      sound_dropped_ = true;
    }
  }
}

bool ThreadVideo::startPlaying(bool network) {
  TAVDecoderShared* r = ishared;
  r->fspeed = 1.0f;
  // A network input is read by a thread of its own from here on; without one it is read as a
  // file is.
  if (network) {
    reader_ = NetworkReader::start(r);
    r->read_ahead = reader_ ? 1 : 0;
  }
  Thread_Video_Start(r->seektime);
  // A start asked for while the medium was opening is applied now, in the order asked.
  for (;;) {
    int pending_ms = -1;
    {
      std::lock_guard<std::mutex> lk(phase_mutex_);
      if (stopRequested()) break;
      pending_ms = pending_start_ms_;
      pending_start_ms_ = -1;
      if (pending_ms < 0) {
        opening_ = false;
        return true;
      }
    }
    Thread_Video_Start(pending_ms);
  }
  if (beginTearDown()) {
    tearDown();
    r->iPlaying = 3;
  }
  return false;
}

// ---- the loop ----

void ThreadVideo::Thread_Video_Loop() {
  if (!open()) return;
  TAVDecoderShared* r = ishared;
  bool engine_end = false;
  for (;;) {
    const int s = status.load();
    if (s == kStopped) break;
    if (s == kPaused) {
      r->iPlaying = 2;
      sleepUs(kPausedSleep_us);
      continue;
    }
    int64_t sleep_us = 0;
    PassEnd end = PassEnd::Next;
    {
      std::lock_guard<std::mutex> lk(mutex);
      if (status.load() != kRunning) continue;
      r->iPlaying = 1;
      end = workingPass(&sleep_us);
    }
    if (end == PassEnd::EndOfInput || end == PassEnd::Stalled) {
      engine_end = true;
      break;
    }
    if (end == PassEnd::Quit || r->quit_outside.load()) break;
    // Sleeps happen outside the mutex, and a waiting control call gets the mutex first.
    sleepUs(sleep_us);
    gate_.yieldToWaiters();
  }
  r->iPlaying = 3;
  if (!engine_end || r->quit_outside.load()) return;
  // The engine ended the playback itself: its own stop, then the report, in one call on the main
  // thread, and only while this playback is still the current one (a user stop that came first
  // has already torn down and wants no report).
  postToScreenAndWait([](ThreadVideo* self) {
    AvDecoderLib* lib = self->avlib;
    const bool sysplay = self->ishared->isusing_sysplay.load() != 0;
    EngineScreen* screen = lib->videoParent();
    lib->codec_stop();
    if (!sysplay && screen) screen->StopPlayAndSwitchView();
  });
}

void ThreadVideo::postLoadingNotices(bool loading) {
  if ((!ishared->livestream.load() && !reader_) || !screen_) return;
  if (!loading_known_) {
    loading_posted_ = !screen_->loadingViewHidden();
    loading_known_ = true;
  }
  // Only a change of the loading state is posted.
  if (loading == loading_posted_) return;
  loading_posted_ = loading;
  std::shared_ptr<ThreadVideo> self = std::static_pointer_cast<ThreadVideo>(shared_from_this());
  mainLoop().post([self, loading] {
    if (!self->isCurrentPlayback() || !self->screen_) return;
    if (loading) {
      self->screen_->loadStreamMediaStart();
    } else {
      self->screen_->loadStreamMediaSucceed();
    }
  });
}

bool ThreadVideo::waitsForVideo() const { return ishared->iVideoProperties.iHasVideo && !reader_->videoOver(); }

bool ThreadVideo::waitsForAudio() const {
  const TVideoProperties& p = ishared->iVideoProperties;
  return p.iHasAudio && !(p.iHasVideo && reader_->audioOver());
}

bool ThreadVideo::watchNetworkQueues(bool starved) {
  const TAVDecoderShared* r = ishared;
  const bool at_end = r->iEof.load() != 0;
  // A playback that starves before its first picture shows that picture while it waits.
  const auto askForFirstPicture = [this] {
    if (dthread && !dthread->firstPictureShown()) dthread->Thread_Display_ShowFirstPicture();
  };
  if (!buffering_ && starved && !at_end) {
    // Starved (also right after a start): the pictures, the sound and the clock wait for data.
    buffering_ = true;
    // Asked before the outputs pause, the display shows the first picture as soon as it stops,
    // not after the sound's pause (which waits for an output that has played sound) and a
    // paused sleep of its own.
    askForFirstPicture();
    pauseOutputs();
  } else if (buffering_ && (at_end || reader_->full() || queuedSpan_ms() >= kResumeBuffer_ms)) {
    buffering_ = false;
    startOutputs();
  }
  if (buffering_) askForFirstPicture();
  const bool waiting = buffering_ || (starved && !at_end);
  const int64_t now_ms = monotonic_ms();
  if (!waiting) {
    wait_began_ms_ = -1;
    return false;
  }
  if (wait_began_ms_ < 0) wait_began_ms_ = now_ms;
  return now_ms - std::max(wait_began_ms_, reader_->lastPacket_ms()) >= stallLimit_ms();
}

int64_t ThreadVideo::queuedSpan_ms() const {
  TAVDecoderShared* r = ishared;
  DecoderHandle* h = r->iVideoProperties.AVDecoderHnd;
  const bool video = waitsForVideo();
  const bool audio = waitsForAudio();
  if (!video && !audio) return kResumeBuffer_ms;
  const int64_t video_ms = video ? Queue_Packet_Span_ms(&r->iVideoPktQueue, h, 1) : INT64_MAX;
  const int64_t audio_ms = audio ? Queue_Packet_Span_ms(&r->iAudioPktQueue, h, 0) + decodedSound_ms() : INT64_MAX;
  return std::min(video_ms, audio_ms);
}

int64_t ThreadVideo::decodedSound_ms() const {
  if (!athread) return 0;
  // The audio thread decodes on while its output is paused: its chunks count as queued sound.
  const platform::audio::AudioFormat& f = athread->audioFormat;
  const double bytes_per_ms = f.sampleRate * f.bytesPerFrame / 1000.0;
  return bytes_per_ms > 0 ? int64_t(Queue_Pcm_GetSize(&ishared->iPcmQueue) / bytes_per_ms) : 0;
}

ThreadVideo::PassEnd ThreadVideo::workingPass(int64_t* sleep_us) {
  const QueueCounts queued = countQueues();
  if (reader_) {
    if (watchNetworkInput(queued)) return endStalled();
  } else {
    postLoadingNotices(queued.empty());
  }
  if (inputExhausted(queued)) return endOfInput();
  followPlaySpeed();
  if (!ishared->iVideoProperties.iHasVideo) return passWithoutVideo(sleep_us);
  return videoPass(sleep_us);
}

ThreadVideo::QueueCounts ThreadVideo::countQueues() const {
  TAVDecoderShared* r = ishared;
  return {Queue_Packet_GetNum(&r->iVideoPktQueue), Queue_Packet_GetNum(&r->iAudioPktQueue),
          Queue_Pcm_GetNum(&r->iPcmQueue)};
}

bool ThreadVideo::watchNetworkInput(const QueueCounts& queued) {
  const TVideoProperties& p = ishared->iVideoProperties;
  // Beside the system player (subtitles alone) nothing waits for data.
  if (!p.iHasVideo && !p.iHasAudio) return false;
  // With pictures the playback starves once either track runs dry (the sound once it has neither
  // packets nor decoded sound left), so that the sound never plays on under a still picture, nor
  // the pictures without their sound; a track that is over (a cover picture, or ended before the
  // other) is not waited for. Without pictures it starves once the sound has nothing left.
  const bool sound_dry = queued.audio == 0 && queued.pcm == 0;
  const bool starved = p.iHasVideo ? (waitsForVideo() && queued.video == 0) || (waitsForAudio() && sound_dry) : sound_dry;
  const bool stalled = watchNetworkQueues(starved);
  postLoadingNotices(buffering_ || wait_began_ms_ >= 0);
  return stalled;
}

ThreadVideo::PassEnd ThreadVideo::endStalled() {
  TAVDecoderShared* r = ishared;
  const bool unplayable = reader_->bytesSinceLastPacket() >= kUnplayableBytes_per_s * stallLimit_ms() / 1000;
  if (unplayable) r->recordEnd(EngineEnd::Failed, stallDetail("nothing playable"));
  else r->recordEnd(EngineEnd::Stalled, stallDetail("no data"));
  // A playback that had begun ends as a broken-off read does.
  r->iEof = reader_->packetsRead() > 0 ? 1 : 0;
  r->quit_outside = 0;
  return PassEnd::Stalled;
}

bool ThreadVideo::subtitlesOnly() const {
  const TAVDecoderShared* r = ishared;
  const TVideoProperties& p = r->iVideoProperties;
  return !p.iHasVideo && !p.iHasAudio && r->isusing_sysplay.load() != 0;
}

bool ThreadVideo::inputExhausted(const QueueCounts& queued) {
  const TAVDecoderShared* r = ishared;
  // The input is exhausted once the queues are empty, the decoder has given up the pictures it
  // still held and the display has shown the pictures left in the ring. Beside the system player
  // the engine serves the subtitle stream alone: the screen's subtitle read reads the input, and
  // the system player's end (or a close) ends the playback, so the cues still queued at the end
  // of the input show on the system player's time.
  return queued.empty() && r->iEof.load() && !subtitlesOnly() &&
         (!r->iVideoProperties.iHasVideo || (drained_ && ringShown()));
}

ThreadVideo::PassEnd ThreadVideo::endOfInput() {
  TAVDecoderShared* r = ishared;
  r->quit_outside = 0;
  const int error = r->read_error.load();
  if (error == 0 || error == AVERROR_EOF) {
    r->recordEnd(EngineEnd::Finished);
  } else {
    r->recordEnd(EngineEnd::Failed, readErrorText(error));
  }
  return PassEnd::EndOfInput;
}

void ThreadVideo::followPlaySpeed() {
  if (!screen_) return;
  const float speed = screen_->playSpeed();
  // A speed outside the playable range (or not a number) is not applied.
  if (ishared->fspeed.load() != speed && isPlayableSpeed(speed)) {
    ishared->fspeed = speed;
    if (athread) athread->Thread_Audio_ChangeRate(speed);
  }
}

ThreadVideo::PassEnd ThreadVideo::passWithoutVideo(int64_t* sleep_us) {
  // Nothing plays (sound that no output can play): read through to the end of the input.
  if (!ishared->iVideoProperties.iHasAudio && !subtitlesOnly() && !reader_) {
    for (int i = 0; i < kSilentReadBatch && Read_One_Packet(ishared) > 0; ++i) {
    }
  }
  *sleep_us = kNoVideoSleep_us;
  return PassEnd::Next;
}

bool ThreadVideo::videoInputUsedUp() const {
  return ishared->iEof.load() && Queue_Packet_GetNum(&ishared->iVideoPktQueue) == 0;
}

ThreadVideo::PassEnd ThreadVideo::videoPass(int64_t* sleep_us) {
  TAVDecoderShared* r = ishared;
  HwVideoDecoder* hw = r->hasvtb.load() ? hwVideoDecoder() : nullptr;
  // With the video input used up, the drain comes before the room check: a full frame list must
  // still hand over the pictures it holds.
  if (hw && (hw_draining_ || videoInputUsedUp())) {
    drainHardware(hw, sleep_us);
    return PassEnd::Next;
  }
  if (hw ? hw->videotoolbox_Get_buf_space() == 0
         : r->decode_videobuf_index.load() - r->render_videobuf_index.load() >= r->yuvnum.load()) {
    *sleep_us = hw ? frameListWait_us(hw) : kRingFullSleep_us;
    return PassEnd::Next;
  }

  VelkPacket* pkt = Read_Video_Packet(r);
  sleepUs(kAfterReadSleep_us);
  if (!pkt) {
    noVideoPacket(hw, sleep_us);
    return PassEnd::Next;
  }
  if (r->needfirstframekey) {
    if (!isKeyFrame(pkt)) {
      FFmpeg_Free_Packet(pkt);
      return PassEnd::Next;
    }
    r->needfirstframekey = 0;
  }
  if (!dropLatePacket(pkt, hw)) {
    if (hw) {
      hw->videotoolbox_Decode(r, pkt);
      // The hardware path polls its frame list quickly; never spin on it.
      *sleep_us = kHardwareSpinSleep_us;
    } else {
      decodeSoftware(pkt);
    }
  }
  FFmpeg_Free_Packet(pkt);
  return r->quit_outside.load() ? PassEnd::Quit : PassEnd::Next;
}

void ThreadVideo::noVideoPacket(HwVideoDecoder* hw, int64_t* sleep_us) {
  TAVDecoderShared* r = ishared;
  if (videoInputUsedUp()) {
    // End of input: collect what the decoder still holds, one picture a pass, then wait for the
    // other queues to run empty.
    if (hw) {
      drainHardware(hw, sleep_us);
    } else if (!drained_) {
      drainDecoder(sleep_us);
    } else {
      *sleep_us = kNoPacketSleep_us;
    }
    return;
  }
  // A network playback waiting for its first picture looks again soon: the reader's first
  // packets are on their way.
  *sleep_us = reader_ && !decoded_any_ ? kFirstPacketSleep_us : kNoPacketSleep_us;
  // Video starves while the sound plays on (a local file, or a video track that is over): show
  // the last picture again at the audio's time. A network playback waiting for data shows none.
  if (!hw && !buffering_ && r->iVideoProperties.iHasAudio && decoded_any_ && r->yuv_2_rgb.got_yuvframe == 1) {
    copyPicture(r->yuv_2_rgb.ybuf, r->yuv_2_rgb.ubuf, r->yuv_2_rgb.vbuf,
                static_cast<uint32_t>(r->iAudioRefPts.load()), true);
  }
}

bool ThreadVideo::dropLatePacket(VelkPacket* pkt, HwVideoDecoder* hw) {
  TAVDecoderShared* r = ishared;
  // A packet without a time is taken as the next picture after the last one, not as late.
  const bool timed = pkt->av->dts != AV_NOPTS_VALUE || pkt->av->pts != AV_NOPTS_VALUE;
  const int64_t t = timed ? getrealpts(r->iVideoProperties.AVDecoderHnd, pkt, nullptr, 1)
                          : (last_picture_ms_ >= 0 ? last_picture_ms_ + frame_ms_ : r->seektime);
  const bool started = r->VideoStartPlay.load() != 0;
  const int64_t c = AvClock_Now(r);
  // How much of the decode a packet gets: all of it before the clock runs or when it is not due
  // soon; a packet that is due skips the B-frame decode and the deblocking.
  if (!started) {
    pkt->decodebframe = 1;
    pkt->deblockenabled = 1;
  } else {
    pkt->decodebframe = t > c + 25 ? 1 : 0;
    pkt->deblockenabled = t > c + 50 ? 1 : 0;
    if (DataHelper::useDeblock()) pkt->deblockenabled = 1;
    if (r->livestream.load()) pkt->decodebframe = pkt->deblockenabled = 1;
  }

  // A late packet before a key frame that is due soon: drop up to that key frame.
  if (!started || t >= r->nearkeyts || isKeyFrame(pkt) || r->nearkeyts > c + 50) return false;
  Dump_latency_packet(r);
  if (!hw && r->yuv_2_rgb.got_future == 1) {
    yuv2rgb& pic = r->yuv_2_rgb;
    pic.ybuf = pic.future_ybuf;
    pic.ubuf = pic.future_ubuf;
    pic.vbuf = pic.future_vbuf;
    copyPicture(pic.ybuf, pic.ubuf, pic.vbuf, t);
  }
  return true;
}

int64_t ThreadVideo::frameListWait_us(HwVideoDecoder* hw) const {
  const TAVDecoderShared* r = ishared;
  const float speed = AvClock_FollowsAudio(r) && r->fspeed.load() > 0 ? r->fspeed.load() : 1.0f;
  const double due_in_ms = double(hw->videotoolbox_GetPts() - AvClock_Now(r)) / speed;
  return std::clamp<int64_t>(int64_t(due_in_ms * 1000), kHardwareFullSleep_us, kRingFullSleep_us);
}

void ThreadVideo::decodeSoftware(VelkPacket* pkt) {
  TAVDecoderShared* r = ishared;
  FFmpeg_Decode_Video(r->iVideoProperties.AVDecoderHnd, pkt, &r->yuv_2_rgb);
  if (r->yuv_2_rgb.got_yuvframe != 1) return;
  decoded_any_ = true;
  Copy_YUV_ToBuf(pictureTime(pkt));
}

int64_t ThreadVideo::pictureTime(const VelkPacket* pkt) {
  const int64_t pts = pkt && pkt->av ? pkt->av->pts : AV_NOPTS_VALUE;
  int64_t t = -1;
  if (pts != AV_NOPTS_VALUE) t = getpts_q2d(ishared->iVideoProperties.AVDecoderHnd, pts, nullptr, 1);
  if (t < 0) t = last_picture_ms_ >= 0 ? last_picture_ms_ + frame_ms_ : ishared->seektime;
  last_picture_ms_ = t;
  return t;
}

bool ThreadVideo::drainDecoder(int64_t* sleep_us) {
  TAVDecoderShared* r = ishared;
  DecoderHandle* h = r->iVideoProperties.AVDecoderHnd;
  if (!h || !h->video_ctx || !h->video_frame) {
    drained_ = true;
    return true;
  }
  AVFrame* frame = h->video_frame;
  av_frame_unref(frame);
  int got = -1;
  if (!h->pending_video.empty()) {
    AVFrame* f = h->pending_video.front();
    h->pending_video.pop_front();
    av_frame_move_ref(frame, f);
    av_frame_free(&f);
    got = 0;
  } else {
    if (!drain_started_) {
      drain_started_ = true;
      avcodec_send_packet(h->video_ctx, nullptr);
    }
    got = avcodec_receive_frame(h->video_ctx, frame);
  }
  if (got != 0) {
    avcodec_flush_buffers(h->video_ctx);
    r->yuv_2_rgb.got_yuvframe = 0;
    drained_ = true;
    *sleep_us = kNoPacketSleep_us;
    return true;
  }
  yuv2rgb& pic = r->yuv_2_rgb;
  pic.got_yuvframe = 1;
  pic.pix_fmt = frame->format;
  pic.ybuf = frame->data[0];
  pic.ubuf = frame->data[1];
  pic.vbuf = frame->data[2];
  pic.ylinesize = frame->linesize[0];
  VelkPacket stamp;
  AVPacket av{};
  av.pts = frame->best_effort_timestamp;
  stamp.av = &av;
  decoded_any_ = true;
  Copy_YUV_ToBuf(pictureTime(&stamp));
  return false;
}

bool ThreadVideo::ringShown() {
  TAVDecoderShared* r = ishared;
  // The hardware path's drain ends only once its frame list is empty.
  if (r->hasvtb.load()) return true;
  const int left = r->decode_videobuf_index.load() - r->render_videobuf_index.load();
  const int64_t now_ms = monotonic_ms();
  if (left != ring_left_) {
    ring_left_ = left;
    ring_progress_ms_ = now_ms;
  }
  // A clock that stands still would never make the rest due: give up after a while.
  return left <= 0 || now_ms - ring_progress_ms_ > std::max<int64_t>(kDrainStall_ms, 3 * frame_ms_);
}

void ThreadVideo::drainHardware(HwVideoDecoder* hw, int64_t* sleep_us) {
  const int left = hw->videotoolbox_Drain();
  const int64_t now_ms = monotonic_ms();
  if (!hw_draining_ || left != hw_left_) {
    hw_draining_ = true;
    hw_left_ = left;
    hw_progress_ms_ = now_ms;
  }
  // The display thread takes the rest when it is due. A clock that stands still (it follows
  // audio that has ended, at a speed other than 1) never makes it due: give up after a while.
  const int64_t stall_ms = std::max<int64_t>(kDrainStall_ms, 3 * frame_ms_);
  if (left == 0 || now_ms - hw_progress_ms_ > stall_ms) drained_ = true;
  *sleep_us = kNoPacketSleep_us;
}

void ThreadVideo::Copy_YUV_ToBuf(int64_t t_ms) {
  const yuv2rgb& pic = ishared->yuv_2_rgb;
  copyPicture(pic.ybuf, pic.ubuf, pic.vbuf, t_ms);
}

void ThreadVideo::copyPicture(const uint8_t* y, const uint8_t* u, const uint8_t* v, int64_t t_ms, bool repeated) {
  TAVDecoderShared* r = ishared;
  YUV_frame_info* ring = r->sharedyuv.load(std::memory_order_acquire);
  const int yuvnum = r->yuvnum.load();
  const int index = r->decode_videobuf_index.load(std::memory_order_relaxed);
  if (ring && yuvnum > 0) {
    YUV_frame_info* slot = &ring[index % yuvnum];
    slot->pts_ms = static_cast<uint32_t>(t_ms < 0 ? 0 : t_ms);
    slot->repeated = repeated;
    // The real size and line sizes of the picture come from the decoder's frame; the planes may
    // be the next reference picture's, which shares them.
    PictureView view;
    view.pix_fmt = r->yuv_2_rgb.pix_fmt;
    view.planes[0] = y;
    view.planes[1] = u;
    view.planes[2] = v;
    DecoderHandle* h = r->iVideoProperties.AVDecoderHnd;
    const AVFrame* frame = h ? h->video_frame : nullptr;
    if (frame && frame->width > 0 && frame->height > 0) {
      view.width = frame->width;
      view.height = frame->height;
      for (int i = 0; i < 3; ++i) view.linesize[i] = frame->linesize[i];
    } else {
      view.width = static_cast<int>(r->yuv_2_rgb.width);
      view.height = static_cast<int>(r->yuv_2_rgb.height);
      view.linesize[0] = r->yuv_2_rgb.ylinesize;
      view.linesize[1] = view.linesize[2] = r->yuv_2_rgb.ylinesize / 2;
    }
    copier_.copy(view, slot, r->widthmod8.load(), r->heightmod2.load());
  }
  r->decode_videobuf_index.store(index + 1, std::memory_order_release);
}

// ---- control ----

void ThreadVideo::Thread_Video_Start(int position_ms) {
  TAVDecoderShared* r = ishared;
  TVideoProperties& p = r->iVideoProperties;
  ControlGate::Hold hold(gate_, mutex);
  status = kPaused;
  if (!p.iHasVideo && !p.iHasAudio && !p.iHasSubTitle && !sound_dropped_) return;

  // Quiet the display and the audio output before their state is reset (a start may come
  // without a pause and flush before it).
  if (dthread) dthread->Thread_Display_Pause();
  if (athread) athread->Thread_Audio_Flush();
  if (HwVideoDecoder* hw = r->hasvtb.load() ? hwVideoDecoder() : nullptr) hw->videotoolbox_Reset();

  r->seektime = position_ms;
  r->display_pts = position_ms;
  r->needfirstframekey = 0;
  const bool seeks = p.iDuration != 0 && !r->livestream.load();
  // The network reader is held (its waiting read given up) until the queues are set up afresh
  // below; it makes the seek itself, on its own thread: over a network a seek reconnects, and a
  // source that does not answer must not hold the caller.
  std::unique_lock<std::mutex> reader_held;
  if (reader_ && seeks) reader_held = reader_->hold();
  if (seeks) {
    if (r->seektime > static_cast<int64_t>(p.iDuration)) {
      r->seektime = std::max<int64_t>(0, static_cast<int64_t>(p.iDuration) - 100);
    }
    if (reader_) {
      reader_->seekLocked(r->seektime);
    } else {
      FFmpeg_Seek_Decoder(p.AVDecoderHnd, r->seektime);
    }
    r->needfirstframekey = 1;
  }
  FFmpeg_Flush_Buffers(p.AVDecoderHnd);

  r->releaseAudioState();
  r->iPcmDecodePos = 0;
  r->iPcmRenderPos = kPcmRingWrapBytes;
  r->iNeedNextAudioPacket = 1;
  r->decode_videobuf_index.store(0, std::memory_order_release);
  r->render_videobuf_index.store(0, std::memory_order_release);
  {
    std::lock_guard<std::mutex> clock(r->Sync_Value_Lock);
    r->VideoStartPlay = 0;
    r->AudioStartPlay = 0;
    r->iAudioInputDone = 0;
    r->iAudioEnded = 0;
  }
  // The video queue last: the network reader reads once it is set up.
  Queue_Packet_Init(&r->iAudioPktQueue);
  Queue_Packet_Init(&r->iSubTitlePktQueue);
  Queue_Packet_Init(&r->iVideoPktQueue);
  Queue_Pcm_Init(&r->iPcmQueue);
  if (reader_) reader_->wake();
  decoded_any_ = false;
  drain_started_ = false;
  drained_ = false;
  hw_draining_ = false;
  hw_left_ = -1;
  ring_left_ = -1;
  last_picture_ms_ = -1;
  r->yuv_2_rgb.got_yuvframe = 0;
  r->yuv_2_rgb.got_future = 0;
  buffering_ = false;
  wait_began_ms_ = -1;
  r->read_error = 0;
  if (reader_held.owns_lock()) reader_held.unlock();

  if (p.iHasVideo && dthread) dthread->Thread_Display_Start();
  if (p.iHasAudio && athread) athread->Thread_Audio_Start();
  r->iEof = 0;
  // A start without a seek keeps the reader's place: an end it has met stays the end.
  if (reader_ && reader_->atEnd()) r->iEof = 1;
  status = kRunning;
}

void ThreadVideo::Thread_Video_Pause() {
  ControlGate::Hold hold(gate_, mutex);
  if (status.load() == kStopped) return;
  status = kPaused;
  // The record says paused once the call returns, not only when the loop next comes round: the
  // loop marks playing only under `mutex` while running, so nothing undoes this.
  ishared->iPlaying = 2;
  pauseOutputs();
}

void ThreadVideo::pauseOutputs() {
  {
    std::lock_guard<std::mutex> clock(ishared->Sync_Value_Lock);
    ishared->VideoStartPlay = 0;
  }
  if (dthread) dthread->Thread_Display_Pause();
  if (athread) athread->Thread_Audio_Pause();
}

void ThreadVideo::Thread_Video_Continue() {
  ControlGate::Hold hold(gate_, mutex);
  if (status.load() == kStopped) return;
  status = kPaused;
  startOutputs();
  // A drain at the end of input waits for pictures anew after the pause, and the time paused
  // never counts as a wait for data.
  hw_progress_ms_ = ring_progress_ms_ = monotonic_ms();
  buffering_ = false;
  wait_began_ms_ = -1;
  status = kRunning;
}

void ThreadVideo::startOutputs() {
  if (dthread) {
    {
      std::lock_guard<std::mutex> clock(ishared->Sync_Value_Lock);
      ishared->VideoStartPlay = 0;
      // The output may have anchored while it was being paused: the pictures wait for the
      // anchor of the sound heard after the continue.
      if (athread) ishared->AudioStartPlay = 0;
    }
    dthread->Thread_Display_Start();
  }
  if (athread) athread->Thread_Audio_Start();
}

void ThreadVideo::Thread_Video_Flush() {
  if (status.load() == kStopped) return;
  TAVDecoderShared* r = ishared;
  ControlGate::Hold hold(gate_, mutex);
  status = kPaused;
  if (dthread) {
    dthread->Thread_Display_Pause();
    if (HwVideoDecoder* hw = r->hasvtb.load() ? hwVideoDecoder() : nullptr) hw->videotoolbox_Reset();
  }
  if (athread) athread->Thread_Audio_Flush();
  Queue_Packet_Flush(&r->iVideoPktQueue);
  Queue_Packet_Flush(&r->iAudioPktQueue);
  Queue_Packet_Flush(&r->iSubTitlePktQueue);
  Queue_Pcm_Flush(&r->iPcmQueue);
}

bool ThreadVideo::Thread_Video_Stop() {
  ishared->recordEnd(EngineEnd::Stopped);
  set_abort_request(1);
  abort_flag_.store(1, std::memory_order_relaxed);
  status = kStopped;
  ishared->quit_outside = 1;
  {
    std::lock_guard<std::mutex> lk(phase_mutex_);
    stop_requested_.store(true, std::memory_order_release);
    // Still opening: the video thread sees the request and gives back what it took; the screen
    // may sleep again now, as after any stop.
    if (opening_) {
      setIdleTimerDisabled(false);
      return false;
    }
  }
  {
    ControlGate::Hold hold(gate_, mutex);
    setIdleTimerDisabled(false);
    tearDown();
  }
  releaseThread();
  return true;
}

void ThreadVideo::releaseRing() {
  if (!screen_) return;
  AvDecoderLib* lib = avlib;
  EngineScreen* screen = screen_;
  mainLoop().postAndWait([screen, lib] { screen->Opengl_Release_Yuvbuf_VC(lib); });
}

void ThreadVideo::tearDown() {
  TAVDecoderShared* r = ishared;
  const bool had_video = r->iVideoProperties.iHasVideo != 0;
  // First the reader, which waits on the network: once it is stopped nothing reads the demuxer.
  if (reader_) {
    reader_->stop();
    reader_.reset();
    r->read_ahead = 0;
  }
  if (r->hasvtb.load()) {
    if (HwVideoDecoder* hw = hwVideoDecoder()) hw->videotoolbox_end();
    r->hasvtb = 0;
  }
  if (dthread) {
    dthread->Thread_Display_Stop();
    dthread.reset();
  }
  if (had_video) releaseRing();
  if (athread) {
    athread->Thread_Audio_Stop();
    athread.reset();
  }
  Queue_Packet_End(&r->iVideoPktQueue);
  Queue_Packet_End(&r->iAudioPktQueue);
  Queue_Packet_End(&r->iSubTitlePktQueue);
  Queue_Pcm_End(&r->iPcmQueue);
  closeDecoders(r);
}

}  // namespace velk
