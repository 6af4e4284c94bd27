// The network reader's thread and its hold, seek and stop.
#include "engine/network_reader.h"

#include <system_error>
#include <thread>

#include "avdecoder/alllib.h"
#include "avdecoder/decoder_handle.h"
#include "engine/av_decoder_shared.h"
#include "engine/demux_readers.h"
#include "engine/engine_thread.h"
#include "engine/packet_queue.h"
#include "platform/core/clock.h"
#include "platform/core/log.h"

namespace velk {

namespace {

// An interrupted read leaves the demuxer's I/O in its error state; a seek starts it afresh.
void clearIoError(DecoderHandle* h) {
  if (!h || !h->format || !h->format->pb) return;
  h->format->pb->eof_reached = 0;
  h->format->pb->error = 0;
}

}  // namespace

NetworkReader::NetworkReader(TAVDecoderShared* shared) : shared_(shared) {
  last_packet_ms_ = monotonic_ms();
}

NetworkReader::~NetworkReader() = default;

std::shared_ptr<NetworkReader> NetworkReader::start(TAVDecoderShared* shared) {
  std::shared_ptr<NetworkReader> reader(new NetworkReader(shared));
  try {
    std::thread([reader] { reader->run(); }).detach();
  } catch (const std::system_error& e) {
    logf("engine: cannot start the network reader: %s", e.what());
    return nullptr;
  }
  return reader;
}

std::unique_lock<std::mutex> NetworkReader::hold() {
  interrupt_ = 1;
  std::unique_lock<std::mutex> lk(work_mutex_);
  interrupt_ = 0;
  return lk;
}

void NetworkReader::seekLocked(int position_ms) {
  seek_ms_ = position_ms;
  at_end_ = false;
  full_ = false;
}

void NetworkReader::stop() {
  interrupt_ = 1;
  std::lock_guard<std::mutex> lk(work_mutex_);
  stopping_ = true;
}

void NetworkReader::run() {
  set_thread_abort_flag(&interrupt_);
  for (;;) {
    bool busy = false;
    {
      std::lock_guard<std::mutex> lk(work_mutex_);
      if (stopping_) break;
      busy = step();
    }
    if (!busy) sleepUs(kIdleSleep_us);
  }
  set_thread_abort_flag(nullptr);
}

bool NetworkReader::step() {
  DecoderHandle* h = shared_->iVideoProperties.AVDecoderHnd;
  if (seek_ms_ >= 0) {
    const int target_ms = seek_ms_;
    std::lock_guard<std::mutex> lk(shared_->ffmpeg_read_lock);
    clearIoError(h);
    FFmpeg_Seek_Decoder(h, target_ms);
    // A seek cut short by a hold is made again (unless the holder asked for another one).
    if (interrupt_.load() == 0 && seek_ms_ == target_ms) seek_ms_ = -1;
    clearIoError(h);
    last_packet_ms_ = monotonic_ms();
    return true;
  }
  if (at_end_.load()) return false;
  if (!wantsMore()) {
    full_ = true;
    return false;
  }
  full_ = false;
  readOne();
  return true;
}

bool NetworkReader::wantsMore() const {
  const TAVDecoderShared* r = shared_;
  const TVideoProperties& p = r->iVideoProperties;
  const int bytes = Queue_Packet_GetSize(&r->iVideoPktQueue) + Queue_Packet_GetSize(&r->iAudioPktQueue) +
                    Queue_Packet_GetSize(&r->iSubTitlePktQueue);
  if (bytes >= kReadAheadBytes) return false;
  // Before the first start (and after the tear-down) no queue would take what is read.
  if (!Queue_Packet_IsSetUp(&r->iVideoPktQueue)) return false;
  if (p.iHasVideo && Queue_Packet_GetNum(&r->iVideoPktQueue) < r->iMaxVideoPacketNum) return true;
  if (p.iHasAudio && Queue_Packet_GetNum(&r->iAudioPktQueue) < r->iMaxAudioPacketNum) return true;
  // Beside the system player the engine serves the subtitle stream alone.
  if (!p.iHasVideo && !p.iHasAudio) return Queue_Packet_GetNum(&r->iSubTitlePktQueue) < kSubtitleReadTarget;
  return false;
}

void NetworkReader::readOne() {
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  if (!pkt) return;
  std::lock_guard<std::mutex> lk(shared_->ffmpeg_read_lock);
  const int r = FFmpeg_Read_Packet(shared_->iVideoProperties.AVDecoderHnd, pkt);
  if (r >= 0) {
    last_packet_ms_ = monotonic_ms();
    packets_read_ += 1;
    Route_Read_Packet(shared_, pkt);
    return;
  }
  FFmpeg_Free_Packet(pkt);
  // A read given up for a hold or a stop is neither the end nor an error: a seek or the close
  // follows.
  if (interrupt_.load() != 0 || r == AVERROR(EAGAIN)) return;
  at_end_ = true;
  shared_->read_error = r;
  shared_->iEof = 1;
}

}  // namespace velk
