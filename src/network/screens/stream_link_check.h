// What a stream's server answers, asked after a stream from the catalogue page failed without a
// known cause: so that a stream the player could not open (an address the server does not know,
// a server that refuses or cannot be reached) is explained to the user in words.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "library/playback_end.h"

namespace velk {

class CertificateTrust;

struct StreamAnswer {
  std::optional<PlaybackFailure> failure; // what the answer explains; none: the server has it
};

// Asks the server of an http or https stream address for it (the start of its answer only; the
// stream itself is not read), as the players ask (their User-Agent). Blocks for at most a few
// seconds: call it off the main thread. Other schemes are not asked.
StreamAnswer askStreamServer(const std::string& address, const CertificateTrust& trust,
                             const std::atomic<bool>* cancel = nullptr);

}  // namespace velk
