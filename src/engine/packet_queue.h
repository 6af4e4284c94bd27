// First-in-first-out queues between the engine's threads: demultiplexed packets and decoded PCM
// chunks. Each queue has its own mutex, taken by every operation for its own duration only (a
// leaf lock: no operation holds two queue mutexes or reads the medium while holding one). None
// blocks: an empty queue yields null and the caller polls again.
//
// A queue is "set up" between its Init and its End. Every operation on a queue that is not set
// up does nothing: a put returns -1 (the caller still owns the item), a count is 0, a get null.
// The mutex itself lives as long as the queue, so an operation racing an End or an Init is safe.
#pragma once

#include <cstdint>
#include <mutex>

namespace velk {

struct VelkPacket;

// A node of the packet list; the queue owns the packet while it is queued.
struct TPacketEntryList {
  VelkPacket* pkt = nullptr;
  TPacketEntryList* next = nullptr;
};

// Guarded by `mutex`: every field below it.
struct PacketQueue {
  PacketQueue() = default;
  ~PacketQueue();  // frees what is still queued
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  mutable std::mutex mutex;
  bool setup = false;  // between Queue_Packet_Init and Queue_Packet_End
  TPacketEntryList* first_pkt = nullptr;
  TPacketEntryList* last_pkt = nullptr;
  int nb_packets = 0;
  int size = 0;  // sum of the queued packets' sizes in bytes
};

// One decoded audio chunk. Its data lies in the front object's PCM ring, so freeing a chunk never
// frees its data. Made zeroed (new TPcmEntry{}) by the audio decode, deleted by whoever drops it.
struct TPcmEntry {
  int64_t pts = 0;  // media time in ms of the chunk's first byte
  int used = 0;     // bytes already handed to the audio output
  int size = 0;     // bytes in the chunk
  uint8_t* data = nullptr;
};

struct TPcmEntryList {
  TPcmEntry* entry = nullptr;
  TPcmEntryList* next = nullptr;
};

// Guarded by `mutex`: every field below it.
struct TPcmEntryQueue {
  TPcmEntryQueue() = default;
  ~TPcmEntryQueue();  // frees the chunk records still queued
  TPcmEntryQueue(const TPcmEntryQueue&) = delete;
  TPcmEntryQueue& operator=(const TPcmEntryQueue&) = delete;

  mutable std::mutex mutex;
  bool setup = false;
  TPcmEntryList* first_pcm = nullptr;
  TPcmEntryList* last_pcm = nullptr;
  int num = 0;
  int size = 0;  // sum of the queued chunks' sizes in bytes
};

// Empties the queue (freeing what it held) and sets it up.
void Queue_Packet_Init(PacketQueue* q);
// Frees every queued packet (FFmpeg_Free_Packet) and node.
void Queue_Packet_Flush(PacketQueue* q);
// Flushes, and the queue is no longer set up.
void Queue_Packet_End(PacketQueue* q);
// Appends the packet: 0 queued, -1 not queued (no memory, or not set up; the caller frees it).
int Queue_Packet_Put(PacketQueue* q, VelkPacket* pkt);
// As Queue_Packet_Put, then, while more than max_packets are queued, frees the oldest (0: no
// bound).
int Queue_Packet_PutBounded(PacketQueue* q, VelkPacket* pkt, int max_packets);
// Removes and returns the head; null when empty.
VelkPacket* Queue_Packet_Get(PacketQueue* q);
int Queue_Packet_GetNum(const PacketQueue* q);
// The byte sum of the queued packets.
int Queue_Packet_GetSize(const PacketQueue* q);
bool Queue_Packet_IsSetUp(const PacketQueue* q);
// For operations built on a queue (queue_helpers.h): unlinks and returns the head, null when
// empty. The caller holds q->mutex and has checked that the queue is set up.
VelkPacket* Queue_Packet_PopHeadLocked(PacketQueue* q);

// The same over PCM chunks; flushing frees the chunk records only.
void Queue_Pcm_Init(TPcmEntryQueue* q);
void Queue_Pcm_Flush(TPcmEntryQueue* q);
void Queue_Pcm_End(TPcmEntryQueue* q);
int Queue_Pcm_Put(TPcmEntryQueue* q, TPcmEntry* entry);
TPcmEntry* Queue_Pcm_Get(TPcmEntryQueue* q);
int Queue_Pcm_GetNum(const TPcmEntryQueue* q);
int Queue_Pcm_GetSize(const TPcmEntryQueue* q);

}  // namespace velk
