// The media probe on generated media: picture size, duration, texts, validity, failures.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/av_decoder_lib.h"
#include "engine/probe_texts.h"
#include "engine_test_support.h"
#include "library/media_item.h"
#include "support/paths.h"
#include "support/loopback_servers.h"

namespace velk {
namespace {

// `text` is `prefix` followed by a positive whole number and " Kbps".
bool isRateText(const std::string& text, const std::string& prefix) {
  const std::string suffix = " Kbps";
  if (text.size() <= prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  return digits.find_first_not_of("0123456789") == std::string::npos && digits != "0";
}

class ProbeTest : public ::testing::Test {
 protected:
  ProbeTest() : screen_(&lib_) { lib_.setVideoParent(&screen_); }

  std::shared_ptr<MediaItem> probe(const std::string& path) {
    auto item = std::make_shared<MediaItem>();
    item->setMediaPath(path);
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    item->setFileSize(ec ? 0 : static_cast<int>(size));
    EXPECT_EQ(lib_.codec_get_preview(item.get()), 0);
    return item;
  }

  void expectClosedAfterProbe() {
    TAVDecoderShared* r = lib_.get_shareinfo();
    EXPECT_EQ(r->iVideoProperties.AVDecoderHnd, nullptr);
    EXPECT_EQ(r->iEof.load(), 0);
    EXPECT_EQ(lib_.sharedinfo().iPlaying, 3);
  }

  AvDecoderLib lib_;
  test::FakeScreen screen_;
};

TEST_F(ProbeTest, VideoFilesGetSizeDurationTextsAndValidity) {
  struct Case {
    const char* file;
    int width, height, total_s;
    const char* video_info;  // followed by the data rate
    const char* audio_info;
  } cases[] = {
      {"sample.mp4", 320, 240, 3, "h264 25 fps ", "aac 44100 Hz 1 Ch"},
      {"mpeg4_mp3.avi", 320, 240, 2, "mpeg4 25 fps ", "mp3 44100 Hz 1 Ch"},
      {"vp8_vorbis.webm", 320, 240, 1, "vp8 25 fps ", "vorbis 44100 Hz 1 Ch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto item = probe(test::fixturePath(c.file));
    EXPECT_EQ(item->width(), c.width);
    EXPECT_EQ(item->height(), c.height);
    EXPECT_EQ(item->totalTime(), c.total_s);
    EXPECT_TRUE(isRateText(item->videoInfo(), c.video_info)) << item->videoInfo();
    EXPECT_EQ(item->audioInfo(), c.audio_info);
    EXPECT_EQ(item->videoValid(), 1);
    EXPECT_EQ(item->audioValid(), 1);
    EXPECT_EQ(lib_.get_shareinfo()->widthmod8, c.width);
    expectClosedAfterProbe();
    // The screen was told while the new table stood.
    EXPECT_TRUE(screen_.table_at_fill);
    EXPECT_GE(screen_.count_at_fill, 2);
    EXPECT_NE(lib_.FileStreamInfo(), nullptr);
  }
}

TEST_F(ProbeTest, OddPictureSizeRoundsDownForTheRing) {
  auto item = probe(test::fixturePath("h264_1918x1081.mkv"));
  EXPECT_EQ(item->width(), 1918);
  EXPECT_EQ(item->height(), 1081);
  EXPECT_EQ(lib_.get_shareinfo()->widthmod8, 1912);
  EXPECT_EQ(lib_.get_shareinfo()->heightmod2, 1080);
  EXPECT_EQ(item->videoValid(), 1);
}

TEST_F(ProbeTest, AudioOnlyFile) {
  lib_.get_shareinfo()->widthmod8 = 640;  // a previous playback's value goes with the reset
  auto item = probe(test::fixturePath("audio.m4a"));
  EXPECT_EQ(item->videoValid(), 0);
  EXPECT_EQ(item->audioValid(), 1);
  EXPECT_EQ(item->audioInfo(), "aac 44100 Hz 1 Ch");
  // No codec name and no frame rate: two blanks before the data rate.
  EXPECT_TRUE(isRateText(item->videoInfo(), "  ")) << item->videoInfo();
  EXPECT_EQ(item->totalTime(), 2);
  EXPECT_EQ(lib_.get_shareinfo()->widthmod8, 0);
  expectClosedAfterProbe();
}

TEST_F(ProbeTest, TwoFailedProbesInARow) {
  // A good probe first, so that the first failed one has a table to free.
  probe(test::fixturePath("sample.mp4"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    lib_.get_shareinfo()->iEof = 1;
    auto item = std::make_shared<MediaItem>();
    item->setMediaPath(test::fixturePath("random.bin"));
    item->setWidth(99);
    item->setTotalTime(99);
    item->setVideoValid(1);
    item->setAudioValid(1);
    item->setVideoInfo("old");
    lib_.codec_get_preview(item.get());
    EXPECT_EQ(item->width(), 0);
    EXPECT_EQ(item->height(), 0);
    EXPECT_EQ(item->totalTime(), 0);
    EXPECT_EQ(item->videoValid(), 1);  // untouched
    EXPECT_EQ(item->audioValid(), 1);
    EXPECT_EQ(item->videoInfo(), "old");
    EXPECT_EQ(lib_.FileStreamInfo(), nullptr);
    EXPECT_EQ(lib_.totalstreamnum(), 0);
    EXPECT_EQ(screen_.fill_calls, round + 2);
    EXPECT_FALSE(screen_.table_at_fill);
    expectClosedAfterProbe();
  }
}

TEST_F(ProbeTest, VideoWithoutADecodablePictureIsUnplayable) {
  // sample.mp4 with every byte of its media data zeroed: the streams open, no picture decodes.
  std::string bytes = test::readFile(test::fixturePath("sample.mp4"));
  const size_t mdat = bytes.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  std::fill(bytes.begin() + static_cast<long>(mdat) + 4, bytes.end(), '\0');
  test::TempDir dir;
  ASSERT_TRUE(test::writeFile(dir / "zeroed.mp4", bytes));
  auto item = probe(dir / "zeroed.mp4");
  EXPECT_EQ(item->width(), 0);
  EXPECT_EQ(item->videoValid(), 0);
  EXPECT_EQ(item->audioValid(), 0);
  expectClosedAfterProbe();
}

TEST_F(ProbeTest, NullRecordOrScreenIsHarmless) {
  EXPECT_EQ(lib_.codec_get_preview(nullptr), 0);
  lib_.setVideoParent(nullptr);
  auto item = probe(test::fixturePath("audio.mp3"));
  EXPECT_EQ(item->audioValid(), 1);
}

TEST_F(ProbeTest, RecordKeepsItsOwnCopyOfThePath) {
  // The engine opens the medium again later by this name; the media record may be gone by then.
  const std::string path = test::fixturePath("audio.mp3");
  auto item = probe(path);
  item->setMediaPath("/elsewhere/other.mp3");
  item.reset();
  EXPECT_EQ(lib_.get_shareinfo()->filename, path);
}

using test::StallingServer;

TEST_F(ProbeTest, StalledNetworkSourceEndsAtTheDeadline) {
  StallingServer server;  // accepts the connection and never answers
  lib_.setProbeDeadline_ms(300);
  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(server.url("clip.mkv"));
  const auto start = std::chrono::steady_clock::now();
  lib_.codec_get_preview(item.get());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(250));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_EQ(item->width(), 0);
  EXPECT_EQ(item->videoValid(), 0);
  EXPECT_EQ(lib_.FileStreamInfo(), nullptr);
  expectClosedAfterProbe();

  // The deadline ends with the probe: a later open on this thread is not cut short.
  auto later = probe(test::fixturePath("sample.mp4"));
  EXPECT_EQ(later->videoValid(), 1);
}

TEST_F(ProbeTest, SourceStallingBeforeTheFirstPictureEndsAsUnopened) {
  // Raw pictures in NUT: the container tells the open everything, so the open needs no picture,
  // and the source stops halfway through the first one.
  test::TempDir dir;
  const std::string path = dir / "raw.nut";
  test::runCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=1 "
                   "-c:v rawvideo -pix_fmt yuv420p '" + path + "'");
  const std::string first = test::runCommand(
      "ffprobe -v error -show_entries packet=pos -of csv=p=0 '" + path + "' | sed -n 1p");
  const long cut = std::atol(first.c_str()) + 320 * 240 / 2;
  ASSERT_GT(cut, 320 * 240 / 2);
  StallingServer server(test::readFile(path).substr(0, static_cast<size_t>(cut)));
  lib_.setProbeDeadline_ms(500);
  auto item = std::make_shared<MediaItem>();
  item->setMediaPath(server.url("raw.nut"));
  item->setVideoValid(1);
  item->setAudioValid(1);
  item->setVideoInfo("old");
  lib_.codec_get_preview(item.get());
  EXPECT_NE(lib_.FileStreamInfo(), nullptr);  // the open itself succeeded
  EXPECT_EQ(item->width(), 0);
  EXPECT_EQ(item->height(), 0);
  EXPECT_EQ(item->totalTime(), 0);
  EXPECT_EQ(item->videoValid(), 1);  // untouched, as for a medium that cannot be opened
  EXPECT_EQ(item->audioValid(), 1);
  EXPECT_EQ(item->videoInfo(), "old");
  expectClosedAfterProbe();
}

TEST(ProbeTextTest, DataRateAndAudioTexts) {
  struct Case {
    int bitrate;
    unsigned duration_ms;
    int file_size;
    const char* expected;
  } cases[] = {
      {1'200'000, 3000, 1, "1200 Kbps"},   // the container's rate wins
      {0, 8000, 4'096'000, "4000 Kbps"},   // 4,096,000 / 8 / 128
      {0, 8999, 4'096'000, "4000 Kbps"},   // whole seconds
      {0, 999, 4'096'000, ""},             // under one second
      {0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probeDataRate(c.bitrate, c.duration_ms, c.file_size), c.expected)
        << c.bitrate << " " << c.duration_ms << " " << c.file_size;
  }
  EXPECT_EQ(probeAudioInfo("aac", 44100, 2), "aac 44100 Hz 2 Ch");
  EXPECT_EQ(probeAudioInfo(nullptr, 0, 0), " 0 Hz 0 Ch");
  EXPECT_EQ(probeVideoInfo("h264", 1, 25, "1200 Kbps"), "h264 25 fps 1200 Kbps");
  EXPECT_EQ(probeVideoInfo(nullptr, 0, 25, ""), "  ");
}

}  // namespace
}  // namespace velk
