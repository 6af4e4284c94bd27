// The PCM ring's geometry and its two rules: when a decode pass may write (the room rule), and
// how a pass's bytes are cut into chunks for the output.
//
// Positions are byte offsets from iPcmBufBase. The decode writes from iPcmDecodePos on; once that
// position has reached the wrap point the next pass starts again at 0. A pass that starts below
// the wrap point may run past it into the rest of the buffer, up to kPcmRingCapacityBytes.
#pragma once

#include <cstdint>

#include "engine/av_decoder_shared.h"

namespace velk {

constexpr unsigned kPcmChunkBytes = 8'192;        // pcm_num_unit
constexpr unsigned kPcmOutputBufferBytes = 16'384;  // one output buffer; chunks stay below it
// A pass runs when the decode position is ahead of the render position, or this far behind it.
constexpr unsigned kPcmRoomBytes = 307'200;
// Bytes usable from iPcmBufBase: the buffer less the largest alignment step (16 bytes).
constexpr unsigned kPcmRingCapacityBytes = unsigned(kPcmOutBufBytes) - 16;

// The room rule of one pass: wraps *decode_pos to 0 once it has reached the wrap point, then
// true when the pass may run (unsigned comparisons).
bool Audio_Ring_Has_Room(unsigned* decode_pos, unsigned render_pos);

// How far the render position must still advance before the room rule lets a pass run: 0 when
// it does now. (A render position that wraps to 0 first gives room a little earlier.)
unsigned Audio_Ring_Bytes_Until_Room(unsigned decode_pos, unsigned render_pos);

// Cuts `bytes` of PCM at `start` into chunks appended to `queue`: 8,192 bytes each while at least
// 16,384 remain, then one chunk of the rest. Chunk time: t_ms + (offset x 1000 / (channels x
// sample_rate x 2)) / speed, the quotient an unsigned 64-bit division, divided by the speed as a
// float and truncated. A speed that is not above 0 counts as 1. Returns the chunks queued.
int Audio_Cut_Chunks(TPcmEntryQueue* queue, uint8_t* start, unsigned bytes, int64_t t_ms,
                     int channels, unsigned sample_rate, float speed);

}  // namespace velk
