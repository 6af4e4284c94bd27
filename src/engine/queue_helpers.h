// Queue operations that look at packet times: the video thread's late-packet drop (the next key
// frame behind the packet taken, and the dump up to it) and the subtitle release test.
#pragma once

#include <cstdint>

namespace velk {

struct DecoderHandle;
struct PacketQueue;
struct TAVDecoderShared;
struct VelkPacket;

// Removes and returns the head of the video queue (null when empty). Then, when a key frame is
// queued behind it, sets nearkeyts to the time of the first one (getrealpts, video stream);
// otherwise nearkeyts keeps its value. Video thread.
VelkPacket* Queue_VideoPacket_And_SearchKey(TAVDecoderShared* shared);

// Frees video packets from the head while the head's time is earlier than nearkeyts; stops at
// the first one that is not (normally that key frame). Returns 0. Video thread.
int Dump_latency_packet(TAVDecoderShared* shared);

// The media time in ms from the queue's first packet to its last (decode time, else presentation
// time, in the time base of stream kind `which`: 1 video, 0 audio); 0 with fewer than two timed
// packets.
int64_t Queue_Packet_Span_ms(PacketQueue* q, DecoderHandle* handle, int which);

// Removes and returns the head of the subtitle queue when its presentation time (subtitle
// stream's time base) is at most t_ms + 200; else null, the queue unchanged.
VelkPacket* Queue_SubPacket(PacketQueue* q, int t_ms, DecoderHandle* handle);

}  // namespace velk
