// How a playback ended, as the player screen tells its owner: closed by the user (Done, the sleep
// timer, another medium), played out, or failed, and then why.
#pragma once

namespace velk {

struct PlaybackFailure {
  enum class Kind {
    CannotPlay,    // nothing in it could be played, for no cause known
    Unreadable,    // a local file the app is not allowed to read
    NotAnswering,  // the source stopped delivering, or never began to
    NotFound,      // the server does not have it (404, 410)
    Refused,       // the server answered with another error status
    Unreachable,   // no connection to the server (no such host, connection refused)
    NoRange,       // the server would not send parts of it, which the medium needs
    NotNetwork,    // an address from a peer that is not a network stream's
  };
  Kind kind = Kind::CannotPlay;
  int http_status = 0;  // NotFound, Refused: the server's status
  bool stream = false;  // a network source rather than a local file

  // Whether the cause is known; CannotPlay alone leaves it open (the server may tell more).
  bool precise() const { return kind != Kind::CannotPlay; }
  bool operator==(const PlaybackFailure&) const = default;
};

struct PlaybackEnd {
  enum class How { Closed, Finished, Failed };
  How how = How::Closed;
  PlaybackFailure failure;  // How::Failed: why
};

}  // namespace velk
