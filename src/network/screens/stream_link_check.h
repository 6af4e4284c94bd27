// What a stream's server answers, asked after a stream from the catalogue page ended without
// reaching its end: so that a stream the player could not open (an address the server does not
// know, a server that refuses or cannot be reached) is explained to the user in words, not
// dropped silently.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace velk {

class CertificateTrust;

struct StreamAnswer {
  enum class Kind { Playable, NotFound, Refused, Unreachable };
  Kind kind = Kind::Playable;
  long http_status = 0;  // NotFound, Refused: the server's status
  std::string detail;    // Unreachable: what went wrong, as the transfer library says it
};

// Asks the server of an http or https stream address for it (the start of its answer only; the
// stream itself is not read). Blocks for at most a few seconds: call it off the main thread.
// Other schemes are not asked: nullopt.
std::optional<StreamAnswer> askStreamServer(const std::string& address, const CertificateTrust& trust,
                                            const std::atomic<bool>* cancel = nullptr);

// The message for an answer that explains a failed stream, by the string table; nullopt for a
// playable one (the failure lies elsewhere, and the player has shown it).
std::optional<std::string> streamFailureMessage(const StreamAnswer& answer);

}  // namespace velk
