// A failed playback on the player screen, on the system player and on the engine: how it ended
// goes to the owner, and the user gets one alert in the cause's words (a server's status, no
// connection, no ranges, silence), or none from the screen when the owner explains failures.
// Done and a played-out medium are never failures. Every request asks with the app's agent.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "network/screens/playback_failure.h"
#include "platform/av/player.h"
#include "platform/core/user_agent.h"
#include "support/loopback_servers.h"
#include "video_display_scene.h"

namespace velk {
namespace {

using test::AnsweringServer;
using test::VideoDisplayScene;
using Kind = PlaybackFailure::Kind;

// Taps every alert away; how many there were.
int countAlerts(VideoDisplayScene& s) {
  int count = 0;
  while (s.h.topAlert() && count < 10) {
    ++count;
    s.h.tapAlertButton(0);
  }
  return count;
}

PlaybackFailure streamFailure(Kind kind, int http_status = 0) {
  PlaybackFailure f;
  f.kind = kind;
  f.http_status = http_status;
  f.stream = true;
  return f;
}

bool askedAsTheApp(const AnsweringServer& server) {
  const auto heads = server.heads();
  if (heads.empty()) return false;
  for (const std::string& head : heads)
    if (head.find(std::string("User-Agent: ") + platform::kMediaUserAgent + "\r\n") == std::string::npos) return false;
  return true;
}

std::string fileServed(const std::string& fixture) { return test::readFile(test::fixturePath(fixture)); }

// While alive, the calling thread reads files as their permissions say even as root: its
// effective overrides of file permissions are dropped (capabilities are per thread), and given
// back at the end.
class FilePermissionsApply {
 public:
  FilePermissionsApply() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, dropped) == 0;
  }
  ~FilePermissionsApply() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// The system player's failures, each told once in its own words; an owner that explains failures
// gets the same cause and the screen shows nothing.
TEST(VideoDisplayFailure, SystemPlayerFailuresGiveOneAlertOfTheirCause) {
  // A film that plays from its start without ranges; a seek then needs one.
  const std::string film = fileServed("sysplayer_stream_6s.mp4");
  ASSERT_GT(film.size(), 100000u);
  AnsweringServer missing([](const std::string&) { return AnsweringServer::reply("404 Not Found"); });
  AnsweringServer refusing([](const std::string&) { return AnsweringServer::reply("403 Forbidden"); });
  AnsweringServer no_ranges([&](const std::string&) {
    return AnsweringServer::reply("200 OK", film, "Content-Type: video/mp4\r\n");
  });
  struct Case {
    const char* name;
    std::string url;
    PlaybackFailure expected;
    const AnsweringServer* server;
    bool seeks;  // plays, then the user seeks
  };
  const Case cases[] = {
      {"not found", missing.url("film.mp4"), streamFailure(Kind::NotFound, 404), &missing, false},
      {"refused", refusing.url("film.mp4"), streamFailure(Kind::Refused, 403), &refusing, false},
      {"no connection", "http://127.0.0.1:1/film.mp4", streamFailure(Kind::Unreachable), nullptr, false},
      {"no ranges", no_ranges.url("film.mp4"), streamFailure(Kind::NoRange), &no_ranges, true},
  };
  for (const bool owner_explains : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (owner_explains ? ", owner explains" : ""));
      VideoDisplayScene s;
      s.owner.explains = owner_explains;
      s.screen->StartPlayStreamVideo(VideoDisplayScene::streamEntry("Film", c.url + "#forsys", ResourceObject::kTypeSeekableVideo));
      ASSERT_TRUE(s.screen->sysplayUsed());
      if (c.seeks) {
        ASSERT_TRUE(s.untilSystemPlays());
        s.screen->avplayer->seekTo(3.0);
      }
      ASSERT_TRUE(s.untilEnds());
      s.pump(500);  // nothing more comes
      EXPECT_EQ(s.owner.ends.size(), 1u);
      const PlaybackEnd end = s.screen->lastPlaybackEnd();
      EXPECT_EQ(end.how, PlaybackEnd::How::Failed);
      EXPECT_EQ(end.failure, c.expected);
      if (c.server) {
        EXPECT_TRUE(askedAsTheApp(*c.server));
      }
      if (owner_explains) {
        EXPECT_EQ(countAlerts(s), 0);
        continue;
      }
      ASSERT_NE(s.h.topAlert(), nullptr);
      EXPECT_EQ(s.h.topAlert()->title(), "Film");
      EXPECT_EQ(s.h.topAlert()->message(), playbackFailureMessage(c.expected));
      EXPECT_EQ(s.h.topAlert()->buttonTitleAtIndex(0), platform::ui::localizedString("BtnOK"));
      EXPECT_EQ(countAlerts(s), 1);
    }
  }
}

// The engine's stream that cannot be opened: a failure of no known cause (the owner may ask the
// server), said once by the screen when the owner does not explain it; the open asked as the app.
TEST(VideoDisplayFailure, EngineStreamThatCannotOpenIsOneFailure) {
  AnsweringServer refusing([](const std::string&) { return AnsweringServer::reply("403 Forbidden"); });
  for (const bool owner_explains : {false, true}) {
    SCOPED_TRACE(owner_explains ? "owner explains" : "screen explains");
    VideoDisplayScene s;
    s.owner.explains = owner_explains;
    s.screen->StartPlayStreamVideo(VideoDisplayScene::streamEntry("Radio", refusing.url("live.mp3"), ResourceObject::kTypeRadio));
    ASSERT_FALSE(s.screen->sysplayUsed());
    ASSERT_TRUE(s.untilEnds());
    s.pump(300);
    EXPECT_EQ(s.owner.ends, std::vector<bool>{false});
    const PlaybackEnd end = s.screen->lastPlaybackEnd();
    EXPECT_EQ(end.how, PlaybackEnd::How::Failed);
    EXPECT_EQ(end.failure, streamFailure(Kind::CannotPlay));
    EXPECT_TRUE(askedAsTheApp(refusing));
    if (owner_explains) {
      EXPECT_EQ(countAlerts(s), 0);
    } else {
      ASSERT_NE(s.h.topAlert(), nullptr);
      EXPECT_EQ(s.h.topAlert()->message(), platform::ui::localizedString("TxtStreamCannotPlay"));
      EXPECT_EQ(countAlerts(s), 1);
    }
  }
}

// Done, a played-out medium and a user's close after a failure-free playback are no failures.
TEST(VideoDisplayFailure, DoneAndTheEndAreNotFailures) {
  test::StreamingServer stream(fileServed("sysplayer_stream_6s.mp4"));
  for (const bool sysplay : {true, false}) {
    SCOPED_TRACE(sysplay ? "Done on the system player" : "Done on the engine");
    VideoDisplayScene s;
    const std::string address = stream.url("f.mp4") + (sysplay ? "#forsys" : "");
    s.screen->StartPlayStreamVideo(VideoDisplayScene::streamEntry("Film", address, ResourceObject::kTypeTV));
    ASSERT_TRUE(sysplay ? s.untilSystemPlays() : s.untilEnginePlays());
    s.screen->dismiss();
    EXPECT_EQ(s.screen->lastPlaybackEnd().how, PlaybackEnd::How::Closed);
    EXPECT_EQ(countAlerts(s), 0);
  }
  {
    SCOPED_TRACE("a file played out on the engine");
    VideoDisplayScene s;
    DataHelper::setUseIpod(false);
    s.open(s.record("h264_aac.mkv"));
    ASSERT_TRUE(s.untilEnds());
    s.pump(300);
    EXPECT_EQ(s.screen->lastPlaybackEnd().how, PlaybackEnd::How::Finished);
    EXPECT_EQ(countAlerts(s), 0);
  }
}

// A file the app may not read is told as such, not as damaged.
TEST(VideoDisplayFailure, AFileThatMayNotBeReadSaysSo) {
  VideoDisplayScene s;
  const std::string path = "/var/mobile/Media/locked.mp4";
  const std::string host = s.root.host(path);
  ASSERT_TRUE(test::writeFile(host, fileServed("sample.mp4")));
  ASSERT_EQ(chmod(host.c_str(), 0), 0);
  auto item = s.record("sample.mp4");
  item->setMediaPath(path);
  {
    FilePermissionsApply permissions;
    s.open(item);
  }
  chmod(host.c_str(), 0644);
  ASSERT_EQ(s.owner.ends.size(), 1u);
  EXPECT_EQ(s.screen->lastPlaybackEnd().failure.kind, Kind::Unreadable);
  ASSERT_NE(s.h.topAlert(), nullptr);
  EXPECT_EQ(s.h.topAlert()->message(), platform::ui::localizedString("TxtFileCannotRead"));
  EXPECT_EQ(countAlerts(s), 1);
}

}  // namespace
}  // namespace velk
