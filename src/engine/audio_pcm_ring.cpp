// The PCM ring's room rule and chunk cutting.
#include "engine/audio_pcm_ring.h"

#include <new>

#include "engine/packet_queue.h"

namespace velk {

// Wraps the position first, then compares. With decode at 100,000 and render at 500,000 the gap is
// 400,000, above 307,200, so a pass runs. With render at 300,000 it does not. Equal positions give
// no room.
bool Audio_Ring_Has_Room(unsigned* decode_pos, unsigned render_pos) {
  if (*decode_pos >= kPcmRingWrapBytes) *decode_pos = 0;
  const unsigned d = *decode_pos;
  return d > render_pos || render_pos - d > kPcmRoomBytes;
}

unsigned Audio_Ring_Bytes_Until_Room(unsigned decode_pos, unsigned render_pos) {
  if (Audio_Ring_Has_Room(&decode_pos, render_pos)) return 0;
  // Reached only when decode is at or behind render with a gap of at most kPcmRoomBytes, so this
  // cannot underflow. With decode 100,000 and render 300,000 it returns 107,201.
  return kPcmRoomBytes + 1 - (render_pos - decode_pos);
}

int Audio_Cut_Chunks(TPcmEntryQueue* queue, uint8_t* start, unsigned bytes, int64_t t_ms,
                     int channels, unsigned sample_rate, float speed) {
  const uint64_t bytes_per_s = uint64_t(channels) * sample_rate * 2;
  if (!queue || !start || bytes == 0 || bytes_per_s == 0) return 0;
  if (!(speed > 0)) speed = 1.0f;
  int queued = 0;
  unsigned offset = 0;
  while (bytes > 0) {
    // Keeps the last chunk whole. For 20,000 bytes this gives 8,192, then one chunk of 11,808.
    const unsigned size = bytes >= 2 * kPcmChunkBytes ? kPcmChunkBytes : bytes;
    const uint64_t offset_ms = uint64_t(offset) * 1000 / bytes_per_s;
    auto* entry = new (std::nothrow) TPcmEntry{};
    if (!entry) break;
    // At stereo 44,100 Hz the rate is 176,400 bytes/s. An offset of 8,192 gives 46 ms, or 23 at
    // speed 2.
    entry->pts = t_ms + int64_t(uint64_t(float(offset_ms) / speed));
    entry->size = int(size);
    entry->data = start + offset;
    if (Queue_Pcm_Put(queue, entry) == 0) {
      ++queued;
    } else {
      // A refused chunk still advances the offset, so later chunks keep their times.
      delete entry;
    }
    offset += size;
    bytes -= size;
  }
  return queued;
}

}  // namespace velk
