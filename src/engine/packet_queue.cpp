// The packet and PCM queues: singly linked lists under a per-queue mutex.
#include "engine/packet_queue.h"

#include <new>

#include "avdecoder/alllib.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk {

namespace {

// The bytes a packet adds to or removes from a queue's size; a null packet or one without av
// counts 0, so put and pop stay symmetric.
int packetBytes(const VelkPacket* pkt) { return pkt && pkt->av ? pkt->av->size : 0; }

// The caller holds q->mutex. Each pop already lowers the counters; the resets afterwards leave
// both at 0 whatever the pops subtracted.
void flushPacketsLocked(PacketQueue* q) {
  while (VelkPacket* pkt = Queue_Packet_PopHeadLocked(q)) FFmpeg_Free_Packet(pkt);
  q->nb_packets = 0;
  q->size = 0;
}

// The PCM counterpart of Queue_Packet_PopHeadLocked: only the list node is freed, and the entry
// passes to the caller.
TPcmEntry* popPcmLocked(TPcmEntryQueue* q) {
  TPcmEntryList* node = q->first_pcm;
  if (!node) return nullptr;
  q->first_pcm = node->next;
  // An emptied list must clear its tail too, or the next put would link onto the freed node.
  if (!q->first_pcm) q->last_pcm = nullptr;
  q->num -= 1;
  q->size -= node->entry ? node->entry->size : 0;
  TPcmEntry* entry = node->entry;
  delete node;
  return entry;
}

void flushPcmLocked(TPcmEntryQueue* q) {
  while (TPcmEntry* entry = popPcmLocked(q)) delete entry;
  q->num = 0;
  q->size = 0;
}

}  // namespace

// The returned packet is owned by the caller from here.
VelkPacket* Queue_Packet_PopHeadLocked(PacketQueue* q) {
  TPacketEntryList* node = q->first_pkt;
  if (!node) return nullptr;
  q->first_pkt = node->next;
  if (!q->first_pkt) q->last_pkt = nullptr;
  q->nb_packets -= 1;
  q->size -= packetBytes(node->pkt);
  VelkPacket* pkt = node->pkt;
  delete node;
  return pkt;
}

// The destructor frees what is still queued, set up or not.
PacketQueue::~PacketQueue() { flushPacketsLocked(this); }

TPcmEntryQueue::~TPcmEntryQueue() { flushPcmLocked(this); }

void Queue_Packet_Init(PacketQueue* q) {
  if (!q) return;
  std::lock_guard<std::mutex> lk(q->mutex);
  // Init discards anything left over before marking the queue set up.
  flushPacketsLocked(q);
  q->setup = true;
}

void Queue_Packet_Flush(PacketQueue* q) {
  if (!q) return;
  std::lock_guard<std::mutex> lk(q->mutex);
  // Flush leaves a queue that is not set up untouched, while Init and End flush unconditionally.
  if (q->setup) flushPacketsLocked(q);
}

void Queue_Packet_End(PacketQueue* q) {
  if (!q) return;
  std::lock_guard<std::mutex> lk(q->mutex);
  flushPacketsLocked(q);
  q->setup = false;
}

int Queue_Packet_Put(PacketQueue* q, VelkPacket* pkt) { return Queue_Packet_PutBounded(q, pkt, 0); }

int Queue_Packet_PutBounded(PacketQueue* q, VelkPacket* pkt, int max_packets) {
  if (!q || !pkt) return -1;
  // The node is allocated before the lock is taken; on failure the caller still owns the packet.
  auto* node = new (std::nothrow) TPacketEntryList;
  if (!node) return -1;
  node->pkt = pkt;
  std::lock_guard<std::mutex> lk(q->mutex);
  // Not set up: only the node is deleted, and the packet stays with the caller.
  if (!q->setup) {
    delete node;
    return -1;
  }
  if (q->last_pkt) {
    q->last_pkt->next = node;
  } else {
    q->first_pkt = node;
  }
  q->last_pkt = node;
  q->nb_packets += 1;
  q->size += packetBytes(pkt);
  // Example: max_packets 3 with 3 queued; the put makes 4, and the loop frees the head, leaving
  // the 3 newest. The new packet is at the tail and survives, and the call still returns 0.
  if (max_packets > 0) {
    while (q->nb_packets > max_packets) FFmpeg_Free_Packet(Queue_Packet_PopHeadLocked(q));
  }
  return 0;
}

VelkPacket* Queue_Packet_Get(PacketQueue* q) {
  if (!q) return nullptr;
  std::lock_guard<std::mutex> lk(q->mutex);
  // Null both when empty and when not set up.
  return q->setup ? Queue_Packet_PopHeadLocked(q) : nullptr;
}

int Queue_Packet_GetNum(const PacketQueue* q) {
  if (!q) return 0;
  std::lock_guard<std::mutex> lk(q->mutex);
  return q->setup ? q->nb_packets : 0;
}

int Queue_Packet_GetSize(const PacketQueue* q) {
  if (!q) return 0;
  std::lock_guard<std::mutex> lk(q->mutex);
  return q->setup ? q->size : 0;
}

bool Queue_Packet_IsSetUp(const PacketQueue* q) {
  if (!q) return false;
  std::lock_guard<std::mutex> lk(q->mutex);
  return q->setup;
}

void Queue_Pcm_Init(TPcmEntryQueue* q) {
  if (!q) return;
  std::lock_guard<std::mutex> lk(q->mutex);
  flushPcmLocked(q);
  q->setup = true;
}

void Queue_Pcm_Flush(TPcmEntryQueue* q) {
  if (!q) return;
  std::lock_guard<std::mutex> lk(q->mutex);
  if (q->setup) flushPcmLocked(q);
}

void Queue_Pcm_End(TPcmEntryQueue* q) {
  if (!q) return;
  std::lock_guard<std::mutex> lk(q->mutex);
  flushPcmLocked(q);
  q->setup = false;
}

int Queue_Pcm_Put(TPcmEntryQueue* q, TPcmEntry* entry) {
  if (!q || !entry) return -1;
  auto* node = new (std::nothrow) TPcmEntryList;
  if (!node) return -1;
  node->entry = entry;
  std::lock_guard<std::mutex> lk(q->mutex);
  if (!q->setup) {
    delete node;
    return -1;
  }
  if (q->last_pcm) {
    q->last_pcm->next = node;
  } else {
    q->first_pcm = node;
  }
  q->last_pcm = node;
  q->num += 1;
  // popPcmLocked subtracts this same entry->size, so the byte sum stays balanced.
  q->size += entry->size;
  return 0;
}

TPcmEntry* Queue_Pcm_Get(TPcmEntryQueue* q) {
  if (!q) return nullptr;
  std::lock_guard<std::mutex> lk(q->mutex);
  return q->setup ? popPcmLocked(q) : nullptr;
}

int Queue_Pcm_GetNum(const TPcmEntryQueue* q) {
  if (!q) return 0;
  std::lock_guard<std::mutex> lk(q->mutex);
  return q->setup ? q->num : 0;
}

int Queue_Pcm_GetSize(const TPcmEntryQueue* q) {
  if (!q) return 0;
  std::lock_guard<std::mutex> lk(q->mutex);
  return q->setup ? q->size : 0;
}

}  // namespace velk
