// The video-queue helpers and the subtitle release test, each under the queue's own mutex.
#include "engine/queue_helpers.h"

#include <mutex>

#include "avdecoder/alllib.h"
#include "engine/av_decoder_shared.h"
#include "engine/packet_queue.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
}

namespace velk {

namespace {

// The stream kinds passed to getrealpts and getpts_q2d.
constexpr int kVideo = 1;
constexpr int kSubtitle = 2;
// A subtitle packet is released up to this many ms before its presentation time.
constexpr int64_t kSubtitleLead_ms = 200;

bool isKeyFrame(const VelkPacket* pkt) { return pkt && pkt->av && (pkt->av->flags & AV_PKT_FLAG_KEY); }

// The packet's decode time stamp, else its presentation time stamp (stream time base).
int64_t decodeTime(const VelkPacket* pkt) {
  if (!pkt || !pkt->av) return AV_NOPTS_VALUE;
  return pkt->av->dts != AV_NOPTS_VALUE ? pkt->av->dts : pkt->av->pts;
}

}  // namespace

// Pops the head, then scans the packets after it for the first key frame and stores that frame's
// time in nearkeyts. With no later key frame, nearkeyts keeps its earlier value.
VelkPacket* Queue_VideoPacket_And_SearchKey(TAVDecoderShared* shared) {
  if (!shared) return nullptr;
  PacketQueue* q = &shared->iVideoPktQueue;
  DecoderHandle* handle = shared->iVideoProperties.AVDecoderHnd;
  std::lock_guard<std::mutex> lk(q->mutex);
  if (!q->setup) return nullptr;
  VelkPacket* head = Queue_Packet_PopHeadLocked(q);
  if (!head) return nullptr;
  for (TPacketEntryList* node = q->first_pkt; node; node = node->next) {
    if (isKeyFrame(node->pkt)) {
      shared->nearkeyts = getrealpts(handle, node->pkt, nullptr, kVideo);
      break;
    }
  }
  return head;
}

int Dump_latency_packet(TAVDecoderShared* shared) {
  if (!shared) return 0;
  PacketQueue* q = &shared->iVideoPktQueue;
  DecoderHandle* handle = shared->iVideoProperties.AVDecoderHnd;
  std::lock_guard<std::mutex> lk(q->mutex);
  if (!q->setup) return 0;
  // Frees packets from the head while their time is below nearkeyts, stopping at the first one at
  // or past it; the result is always 0.
  while (q->first_pkt &&
         getrealpts(handle, q->first_pkt->pkt, nullptr, kVideo) < shared->nearkeyts) {
    FFmpeg_Free_Packet(Queue_Packet_PopHeadLocked(q));
  }
  return 0;
}

int64_t Queue_Packet_Span_ms(PacketQueue* q, DecoderHandle* handle, int which) {
  if (!q) return 0;
  std::lock_guard<std::mutex> lk(q->mutex);
  // 0 with fewer than two packets queued, or when either end has no time stamp.
  if (!q->setup || !q->first_pkt || q->first_pkt == q->last_pkt) return 0;
  const int64_t first = decodeTime(q->first_pkt->pkt);
  const int64_t last = decodeTime(q->last_pkt->pkt);
  if (first == AV_NOPTS_VALUE || last == AV_NOPTS_VALUE) return 0;
  // Example: first converting to 1000 ms and last to 3500 ms gives 2500. The last packet's own
  // duration is not counted.
  return getpts_q2d(handle, last, nullptr, which) - getpts_q2d(handle, first, nullptr, which);
}

VelkPacket* Queue_SubPacket(PacketQueue* q, int t_ms, DecoderHandle* handle) {
  if (!q) return nullptr;
  std::lock_guard<std::mutex> lk(q->mutex);
  if (!q->setup || !q->first_pkt) return nullptr;
  const VelkPacket* head = q->first_pkt->pkt;
  int64_t pts_ms = getpts_q2d(handle, head && head->av ? head->av->pts : AV_NOPTS_VALUE, nullptr,
                              kSubtitle);
  // Example: t_ms 10000 with a head at 10150 ms: 10150 is no more than 10200, so the head is
  // popped; a head at 10250 gives null and stays queued.
  if (pts_ms > int64_t{t_ms} + kSubtitleLead_ms) return nullptr;
  return Queue_Packet_PopHeadLocked(q);
}

}  // namespace velk
