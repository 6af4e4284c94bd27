// The system volume as the system player and the volume view know it: the audio platform's
// process-wide value (platform/audio/system_volume.h), which every audio output applies.
#pragma once

#include "platform/audio/system_volume.h"

namespace velk::platform::av {

using audio::SystemVolume;

}  // namespace velk::platform::av
