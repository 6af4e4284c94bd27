// The demux readers: the video thread, the audio thread and the main thread's subtitle read each
// read the one demuxer when their own queue runs low and route every packet they meet into the
// queue of its stream kind. Each reader stops on its own queue's count only.
//
// One read holds ffmpeg_read_lock across the read, the routing and the put, so that packets of a
// stream enter their queue in the order the demuxer gave them whichever readers race; the queue
// mutexes are taken inside it as leaf locks.
//
// On a network input the network reader thread (network_reader.h) does all the reading: while
// the record's read_ahead is set, the readers below only take what their queue holds.
#pragma once

namespace velk {

struct TAVDecoderShared;
struct VelkPacket;

// Subtitle packets a network stream may hold queued; beyond it the oldest are dropped (the
// player never reads the embedded subtitles of a stream).
constexpr int kStreamSubtitleQueueMax = 256;
// Subtitle packets the subtitle read keeps queued.
constexpr int kSubtitleReadTarget = 10;

// One read: 1 when a packet was read (queued, or freed when no queue takes it), 0 when no packet
// could be allocated, -1 when the read failed (end of input or error; iEof is then 1 and
// read_error the read's result).
int Read_One_Packet(TAVDecoderShared* shared);
// Routes a packet just read into the queue of its stream kind (it then owns its data), or frees
// it when no queue takes it. The caller holds ffmpeg_read_lock.
void Route_Read_Packet(TAVDecoderShared* shared, VelkPacket* pkt);

// Reads while the video queue holds fewer than iMaxVideoPacketNum packets (and is set up), then
// takes the head as Queue_VideoPacket_And_SearchKey does. Null when the queue is empty.
VelkPacket* Read_Video_Packet(TAVDecoderShared* shared);
// Reads while the audio queue holds fewer than iMaxAudioPacketNum packets, then takes its head.
VelkPacket* Read_Audio_Packet(TAVDecoderShared* shared);
// The subtitle read: reads while the subtitle queue holds fewer than 10 packets and neither the
// audio queue (with audio) nor the video queue (with video) is at its limit; then returns the
// head of the subtitle queue when it is due by t_ms (Queue_SubPacket), else null. The caller owns
// the packet it gets.
VelkPacket* Read_Subtitle_Packets(TAVDecoderShared* shared, int t_ms);

}  // namespace velk
