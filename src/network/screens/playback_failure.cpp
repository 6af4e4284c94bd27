#include "network/screens/playback_failure.h"

#include <string_view>

#include "network/http_reply.h"
#include "platform/ui/string_table.h"

namespace velk {

using platform::ui::localizedString;

PlaybackFailure failureOfHttpStatus(int http_status) {
  PlaybackFailure failure;
  failure.kind = http_status == 404 || http_status == 410 ? PlaybackFailure::Kind::NotFound
                                                          : PlaybackFailure::Kind::Refused;
  failure.http_status = http_status;
  failure.stream = true;
  return failure;
}

std::string playbackFailureMessage(const PlaybackFailure& failure) {
  using Kind = PlaybackFailure::Kind;
  // "The server answered: 403 Forbidden", with the status's reason phrase when it has one.
  auto answered = [&] {
    std::string status = std::to_string(failure.http_status);
    if (const std::string_view phrase = reasonPhrase(failure.http_status); phrase != "Unknown")
      status += " " + std::string(phrase);
    return "\n" + localizedString("TxtServerAnswered") + " " + status;
  };
  switch (failure.kind) {
    case Kind::CannotPlay:
      return localizedString(failure.stream ? "TxtStreamCannotPlay" : "TxtFileCannotPlay");
    case Kind::Unreadable:
      return localizedString("TxtFileCannotRead");
    case Kind::NotAnswering:
      return localizedString("TxtServerNotAnswering");
    case Kind::NotFound:
      return localizedString("TxtStreamNotFound") + answered();
    case Kind::Refused:
      return localizedString("TxtStreamRefused") + answered();
    case Kind::Unreachable:
      return localizedString("TxtStreamUnreachable");
    case Kind::NoRange:
      return localizedString("TxtStreamNoRange");
    case Kind::NotNetwork:
      return localizedString("TxtAddressNotNetwork");
  }
  return localizedString("TxtStreamCannotPlay");
}

}  // namespace velk
