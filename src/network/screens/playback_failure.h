// The words for a failed playback: one message per cause, the same whichever player failed and
// whoever shows it, in the string table's texts (never a library's own error text).
#pragma once

#include <string>

#include "library/playback_end.h"

namespace velk {

// The failure an HTTP error status (400 and above) stands for: NotFound for 404 and 410,
// Refused for the others.
PlaybackFailure failureOfHttpStatus(int http_status);

// The message shown for the failure.
std::string playbackFailureMessage(const PlaybackFailure& failure);

}  // namespace velk
