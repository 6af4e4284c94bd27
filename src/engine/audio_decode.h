// One pass of the audio decode: packets from the audio queue decoded into the PCM ring, changed
// in speed, and cut into chunks for the output.
#pragma once

#include "engine/audio_pcm_ring.h"

namespace velk {

class AudioSpeedChanger;
struct TAVDecoderShared;

// Runs one pass when the room rule allows it: decodes until 8,192 bytes are produced or the
// packet supply ends, at fspeed through `speed` (null or not open: speed 1), then queues the
// chunks. Nothing is ever written beyond ring_bytes from iPcmBufBase: a decoded frame, or speed
// changer output, that does not fit is dropped. Runs on the audio thread under its mutex.
// Returns the chunks queued.
int Audio_Decode_Pass(TAVDecoderShared* shared, AudioSpeedChanger* speed,
                      unsigned ring_bytes = kPcmRingCapacityBytes);

}  // namespace velk
