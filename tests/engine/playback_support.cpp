/*
 * Test doubles for playback: RecordingScreen stands in for the screen the engine calls, and
 * PlaybackHost owns the engine library, that screen and a main loop. The screen allocates and
 * frees the frame ring on request, tracks loading notices, and records each end report and each
 * draw, with draws guarded by a mutex because they arrive from engine threads. Tests call
 * prepareFile or prepareStream, then codec_init, then drive the loop with runUntil or runFor.
 */
#include "playback_support.h"

#include <cstring>

#include "engine/yuv_frame_ring.h"
#include "platform/core/clock.h"

namespace velk::test {

RecordingScreen::RecordingScreen(AvDecoderLib* lib) : lib_(lib) {}

RecordingScreen::~RecordingScreen() { freeRing(); }

void RecordingScreen::freeRing() {
  freeYuvRing(ring_, ring_slots_);
  ring_ = nullptr;
  ring_slots_ = 0;
}

// Counts every init and frees any earlier ring first; with fail_ring set, sharedyuv is published
// as null, so the engine gets no ring.
void RecordingScreen::Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) {
  TAVDecoderShared* r = lib->get_shareinfo();
  ++ring_inits;
  freeRing();
  if (!fail_ring.load()) {
    ring_slots_ = r->yuvnum;
    ring_ = allocateYuvRing(ring_slots_, r->widthmod8, r->heightmod2);
  }
  r->sharedyuv = ring_;
}

void RecordingScreen::Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) {
  lib->get_shareinfo()->sharedyuv = nullptr;
  freeRing();
  ++ring_releases;
}

void RecordingScreen::loadStreamMediaStart() {
  loading_shown = true;
  ++loading_starts;
}

void RecordingScreen::loadStreamMediaSucceed() {
  loading_shown = false;
  ++loading_succeeds;
  if (on_loading_succeed) on_loading_succeed();
}

// Snapshots the shared record at the moment of the end report, so tests can check whether ring and
// handle were already freed, end of file set, and the report made on the main loop's thread.
void RecordingScreen::StopPlayAndSwitchView() {
  TAVDecoderShared* r = lib_->get_shareinfo();
  ring_null_at_report = r->sharedyuv.load() == nullptr;
  handle_null_at_report = r->iVideoProperties.AVDecoderHnd == nullptr;
  eof_at_report = r->iEof.load() != 0;
  on_main_at_report = platform::MainLoop::main().isLoopThread();
  ++end_reports;
}

// Reads the slot while drawing; with no ring the record keeps only slot and time, and y0 is the
// slot's first luma byte, or 0 without a plane.
void RecordingScreen::drawToScreen(int slot) {
  TAVDecoderShared* r = lib_->get_shareinfo();
  YUV_frame_info* ring = r->sharedyuv.load();
  DrawRecord d;
  d.slot = slot;
  d.at_ms = monotonic_ms();
  if (ring) {
    d.pts_ms = ring[slot].pts_ms;
    d.repeated = ring[slot].repeated;
    d.y0 = ring[slot].y ? ring[slot].y[0] : 0;
  }
  std::lock_guard<std::mutex> lk(mutex_);
  draws_.push_back(d);
}

std::vector<DrawRecord> RecordingScreen::draws() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return draws_;
}

size_t RecordingScreen::drawCount() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return draws_.size();
}

PlaybackHost::PlaybackHost() { lib.setInitMediaInfo(); }

// Stops and waits for any retired playback before the short loop run, so a posted end report is
// handled while the screen still exists.
PlaybackHost::~PlaybackHost() {
  lib.codec_stop();
  lib.waitForRetiredPlayback();
  // Give a video thread that posted its end report the chance to finish.
  runFor(30);
}

void PlaybackHost::prepareFile(const std::string& path, bool probe, bool want_audio) {
  screen.item->setMediaPath(path);
  screen.item->setSpItem(MediaItem::kFile);
  screen.item->setVideoIndex(-2);
  screen.item->setAudioIndex(-2);
  screen.item->setSubtitleIndex(-1);
  if (probe) {
    lib.setVideoParent(&screen);
    lib.codec_get_preview(screen.item.get());
  }
  TAVDecoderShared& r = shared();
  r.need_sw_video = 1;
  r.need_sw_audio = want_audio ? 1 : 0;
  r.need_sw_subtitle = 0;
}

void PlaybackHost::prepareStream(const std::string& url) {
  screen.item->setMediaPath(url);
  screen.item->setSpItem(MediaItem::kStream);
  shared().need_sw_video = 1;
  shared().need_sw_audio = 1;
  shared().need_sw_subtitle = 1;
}

bool PlaybackHost::runUntil(const std::function<bool()>& pred, int64_t timeout_ms) {
  return loop->runUntil(pred, timeout_ms);
}

void PlaybackHost::runFor(int64_t ms) { loop->runFor(ms); }

}  // namespace velk::test
