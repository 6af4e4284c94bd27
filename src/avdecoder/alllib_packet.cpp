// Packets: allocation, ownership and reading from the demuxer.
#include <new>

#include "avdecoder/alllib.h"
#include "avdecoder/decoder_handle.h"

namespace velk {

namespace {

thread_local DecoderHandle* t_reading = nullptr;  // the handle whose read runs on this thread

}  // namespace

void note_read_progress() {
  if (t_reading) t_reading->noteBytesRead();
}

int64_t FFmpeg_Bytes_Read(const DecoderHandle* h) { return h ? h->bytes_read.load(std::memory_order_relaxed) : 0; }

VelkPacket* FFmpeg_Malloc_Packet() {
  auto* pkt = new (std::nothrow) VelkPacket;
  if (!pkt) return nullptr;
  pkt->av = av_packet_alloc();
  if (!pkt->av) {
    delete pkt;
    return nullptr;
  }
  return pkt;
}

void FFmpeg_Free_Packet(VelkPacket* pkt) {
  if (!pkt) return;
  av_packet_free(&pkt->av);
  delete pkt;
}

int FFmpeg_Copy_Packet(VelkPacket* pkt) {
  if (!pkt || !pkt->av) return AVERROR(EINVAL);
  return av_packet_make_refcounted(pkt->av);
}

int FFmpeg_Read_Packet(DecoderHandle* h, VelkPacket* pkt) {
  if (!h || !h->format || !pkt || !pkt->av) return AVERROR(EINVAL);
  av_packet_unref(pkt->av);
  pkt->sent = 0;
  take_io_deadline_hit();
  // Only within the read are the demuxer and its connection this thread's to look at.
  t_reading = h;
  const int r = av_read_frame(h->format, pkt->av);
  t_reading = nullptr;
  h->noteBytesRead();
  if (!take_io_deadline_hit()) return r;
  // The deadline cut the I/O short: the input goes on. FFmpeg keeps an I/O error as the end of
  // input until it is cleared (a demuxer may still have handed out what it held, r >= 0).
  if (AVIOContext* pb = h->format->pb) {
    pb->eof_reached = 0;
    pb->error = 0;
  }
  if (r >= 0) return r;
  av_packet_unref(pkt->av);
  return AVERROR(EAGAIN);
}

}  // namespace velk
