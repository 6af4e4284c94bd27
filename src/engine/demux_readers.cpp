// The demux readers over the shared record's queues.
#include "engine/demux_readers.h"

#include <mutex>

#include "avdecoder/alllib.h"
#include "engine/av_decoder_shared.h"
#include "engine/packet_queue.h"
#include "engine/queue_helpers.h"

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/error.h>
}

namespace velk {

namespace {

// The queue of the packet's stream kind, tested in this order: audio, video, subtitle. Null when
// the packet belongs to no chosen stream.
PacketQueue* queueFor(TAVDecoderShared* shared, int stream_index) {
  const TVideoProperties& p = shared->iVideoProperties;
  if (p.iHasAudio && stream_index == p.iAudioStreamNum) return &shared->iAudioPktQueue;
  if (p.iHasVideo && stream_index == p.iVideoStreamNum) return &shared->iVideoPktQueue;
  if (p.iHasSubTitle && stream_index == p.iSubTitleStreamNum) return &shared->iSubTitlePktQueue;
  return nullptr;
}

// The reader may read for a queue below its limit; never while the network reader reads.
bool below(const TAVDecoderShared* shared, const PacketQueue* q, int limit) {
  return !shared->read_ahead.load() && Queue_Packet_IsSetUp(q) && Queue_Packet_GetNum(q) < limit;
}

}  // namespace

void Route_Read_Packet(TAVDecoderShared* shared, VelkPacket* pkt) {
  PacketQueue* q = queueFor(shared, pkt->av->stream_index);
  // A queued packet must own its data: the demuxer reuses its own buffers.
  if (!q || FFmpeg_Copy_Packet(pkt) < 0) {
    FFmpeg_Free_Packet(pkt);
    return;
  }
  const int max = q == &shared->iSubTitlePktQueue && shared->livestream ? kStreamSubtitleQueueMax : 0;
  if (Queue_Packet_PutBounded(q, pkt, max) < 0) FFmpeg_Free_Packet(pkt);
}

int Read_One_Packet(TAVDecoderShared* shared) {
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  if (!pkt) return 0;
  std::lock_guard<std::mutex> lk(shared->ffmpeg_read_lock);
  const int r = FFmpeg_Read_Packet(shared->iVideoProperties.AVDecoderHnd, pkt);
  if (r == AVERROR(EAGAIN)) {
    // Nothing for now (a source that asks to be read again), and not the end of the input.
    FFmpeg_Free_Packet(pkt);
    return 0;
  }
  if (r < 0) {
    FFmpeg_Free_Packet(pkt);
    shared->read_error = r;
    shared->iEof = 1;
    return -1;
  }
  Route_Read_Packet(shared, pkt);
  return 1;
}

VelkPacket* Read_Video_Packet(TAVDecoderShared* shared) {
  if (!shared) return nullptr;
  while (below(shared, &shared->iVideoPktQueue, shared->iMaxVideoPacketNum)) {
    if (Read_One_Packet(shared) <= 0) break;
  }
  return Queue_VideoPacket_And_SearchKey(shared);
}

VelkPacket* Read_Audio_Packet(TAVDecoderShared* shared) {
  if (!shared) return nullptr;
  while (below(shared, &shared->iAudioPktQueue, shared->iMaxAudioPacketNum)) {
    if (Read_One_Packet(shared) <= 0) break;
  }
  return Queue_Packet_Get(&shared->iAudioPktQueue);
}

VelkPacket* Read_Subtitle_Packets(TAVDecoderShared* shared, int t_ms) {
  if (!shared) return nullptr;
  const TVideoProperties& p = shared->iVideoProperties;
  while (below(shared, &shared->iSubTitlePktQueue, kSubtitleReadTarget)) {
    if (p.iHasAudio && Queue_Packet_GetNum(&shared->iAudioPktQueue) >= shared->iMaxAudioPacketNum) break;
    if (p.iHasVideo && Queue_Packet_GetNum(&shared->iVideoPktQueue) >= shared->iMaxVideoPacketNum) break;
    if (Read_One_Packet(shared) <= 0) break;
  }
  return Queue_SubPacket(&shared->iSubTitlePktQueue, t_ms, p.AVDecoderHnd);
}

}  // namespace velk
