// The hardware decode path over the VideoToolbox-shaped decoder of alllib/, for the engine's
// HwVideoDecoder slot. The app (and the headless player) registers it once at start-up.
#pragma once

#include "engine/hw_video_decoder.h"

namespace velk {

// Registers the process-wide VideoToolbox decoder as the engine's hardware decoder.
void registerVideoToolboxDecoder();

}  // namespace velk
