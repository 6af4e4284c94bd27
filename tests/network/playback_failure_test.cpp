// The words of every failure cause, from the shipped string table: each one the user's own words,
// a server's status with its reason phrase, and no cause left without a text.
#include <gtest/gtest.h>

#include "network/screens/playback_failure.h"
#include "platform/ui/string_table.h"
#include "support/paths.h"

namespace velk {
namespace {

using Kind = PlaybackFailure::Kind;

TEST(PlaybackFailureWords, EachCauseHasItsMessage) {
  platform::ui::StringTable table;
  std::string error;
  ASSERT_TRUE(table.loadFile(test::resourcesDir() + "/strings/Localizable.strings", &error)) << error;
  platform::ui::setStrings(&table);
  struct Case {
    PlaybackFailure failure;
    const char* message;
  };
  const Case cases[] = {
      {failureOfHttpStatus(404), "The stream was not found on its server.\nThe server answered: 404 Not Found"},
      {failureOfHttpStatus(410), "The stream was not found on its server.\nThe server answered: 410 Gone"},
      {failureOfHttpStatus(403), "The stream's server refused to send it.\nThe server answered: 403 Forbidden"},
      {failureOfHttpStatus(599), "The stream's server refused to send it.\nThe server answered: 599"},
      {{Kind::Unreachable, 0, true}, "The stream's server could not be reached."},
      {{Kind::NotAnswering, 0, true}, "The server is not answering, so the playback has stopped."},
      {{Kind::CannotPlay, 0, true}, "This stream cannot be played."},
      {{Kind::CannotPlay, 0, false}, "This file cannot be played. It may be damaged."},
  };
  for (const Case& c : cases) EXPECT_EQ(playbackFailureMessage(c.failure), c.message);
  // The newer causes have texts of their own (a missing key would show the key).
  for (const Kind kind : {Kind::Unreadable, Kind::NoRange, Kind::NotNetwork}) {
    const std::string message = playbackFailureMessage({kind, 0, kind != Kind::Unreadable});
    EXPECT_FALSE(message.starts_with("Txt")) << message;
    EXPECT_NE(message, playbackFailureMessage({Kind::CannotPlay, 0, true}));
  }
  EXPECT_NE(playbackFailureMessage({Kind::Unreadable, 0, false}).find("cannot be read"), std::string::npos);
  platform::ui::setStrings(nullptr);
}

}  // namespace
}  // namespace velk
