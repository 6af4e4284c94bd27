// The network reader's thread and its hold, seek and stop.
#include "engine/network_reader.h"

#include <chrono>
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

// The packet's decode time in ms (its presentation time without one); `none` when it has none.
int64_t packetTime_ms(DecoderHandle* h, const AVPacket* av, int which, int64_t none) {
  const int64_t ts = av->dts != AV_NOPTS_VALUE ? av->dts : av->pts;
  return ts == AV_NOPTS_VALUE ? none : getpts_q2d(h, ts, nullptr, which);
}

// One track has been read far past the other's last packet.
bool readFarPast(int64_t other_ms, int64_t own_ms, int64_t none) {
  return own_ms != none && other_ms != none && other_ms - own_ms > NetworkReader::kTrackOverLead_ms;
}

std::atomic<NetworkReader::ReadFn> g_read_for_tests{nullptr};

}  // namespace

NetworkReader::NetworkReader(TAVDecoderShared* shared) : shared_(shared) {
  last_packet_ms_ = monotonic_ms();
  const TVideoProperties& p = shared->iVideoProperties;
  const DecoderHandle* h = p.AVDecoderHnd;
  bytes_at_last_packet_ = FFmpeg_Bytes_Read(h);
  if (p.iHasVideo && h && h->format && p.iVideoStreamNum >= 0 &&
      unsigned(p.iVideoStreamNum) < h->format->nb_streams) {
    still_video_ = (h->format->streams[p.iVideoStreamNum]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
  }
}

int64_t NetworkReader::bytesSinceLastPacket() const {
  return FFmpeg_Bytes_Read(shared_->iVideoProperties.AVDecoderHnd) - bytes_at_last_packet_.load();
}

bool NetworkReader::videoOver() const {
  return still_video_ || readFarPast(last_audio_ms_.load(), last_video_ms_.load(), kNoTime);
}

bool NetworkReader::audioOver() const {
  return readFarPast(last_video_ms_.load(), last_audio_ms_.load(), kNoTime);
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
  last_video_ms_ = last_audio_ms_ = kNoTime;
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
    if (!busy) idleSleep();
  }
  set_thread_abort_flag(nullptr);
}

void NetworkReader::wake() {
  std::lock_guard<std::mutex> lk(wake_mutex_);
  woken_ = true;
  wake_cv_.notify_one();
}

void NetworkReader::idleSleep() {
  std::unique_lock<std::mutex> lk(wake_mutex_);
  wake_cv_.wait_for(lk, std::chrono::microseconds(kIdleSleep_us), [this] { return woken_; });
  woken_ = false;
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
    bytes_at_last_packet_ = FFmpeg_Bytes_Read(h);
    return true;
  }
  if (at_end_.load()) return false;
  if (!wantsMore()) {
    full_ = true;
    return false;
  }
  full_ = false;
  return readOne();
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

void NetworkReader::noteTrackTime(const VelkPacket* pkt) {
  const TVideoProperties& p = shared_->iVideoProperties;
  const int index = pkt->av->stream_index;
  std::atomic<int64_t>* own = nullptr;
  std::atomic<int64_t>* other = nullptr;
  int which = 0;
  if (p.iHasVideo && index == p.iVideoStreamNum) {
    own = &last_video_ms_;
    other = &last_audio_ms_;
    which = 1;
  } else if (p.iHasAudio && index == p.iAudioStreamNum) {
    own = &last_audio_ms_;
    other = &last_video_ms_;
  } else {
    return;
  }
  const int64_t t = packetTime_ms(p.AVDecoderHnd, pkt->av, which, kNoTime);
  if (t == kNoTime) return;
  *own = t;
  // The first packet since the start or a seek: the other track is taken to be read up to here,
  // so that one that never comes counts as over once this one has gone far past.
  if (other->load() == kNoTime) *other = t;
}

void NetworkReader::setReadForTests(ReadFn read) { g_read_for_tests = read; }

bool NetworkReader::readOne() {
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  if (!pkt) return false;
  std::lock_guard<std::mutex> lk(shared_->ffmpeg_read_lock);
  const ReadFn read = g_read_for_tests.load();
  const int r = (read ? read : FFmpeg_Read_Packet)(shared_->iVideoProperties.AVDecoderHnd, pkt);
  if (r >= 0) {
    last_packet_ms_ = monotonic_ms();
    bytes_at_last_packet_ = FFmpeg_Bytes_Read(shared_->iVideoProperties.AVDecoderHnd);
    packets_read_ += 1;
    noteTrackTime(pkt);
    Route_Read_Packet(shared_, pkt);
    return true;
  }
  FFmpeg_Free_Packet(pkt);
  // A read given up for a hold or a stop is neither the end nor an error: a seek or the close
  // follows. One that had nothing for now is tried again after a sleep.
  if (interrupt_.load() != 0 || r == AVERROR(EAGAIN)) return false;
  at_end_ = true;
  shared_->read_error = r;
  shared_->iEof = 1;
  return true;
}

}  // namespace velk
