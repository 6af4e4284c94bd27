// The subtitle display: the external loader's reset and timing through the tick (delay, end
// clamp, picked and matched files, the "st" setting), embedded packets from an engine whose
// demuxer is stood in for by packets queued by hand, the label layout, and the delay step.
#include "player/subtitle_display.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data_helper.h"
#include "avdecoder/decoder_handle.h"
#include "engine/av_decoder_lib.h"
#include "engine/av_decoder_shared.h"
#include "library/library_test_hub.h"
#include "library/media_item.h"
#include "platform/core/log.h"
#include "platform/ui/text_metrics.h"
#include "player/subtitle_label.h"
#include "support/paths.h"

namespace velk {
namespace {

namespace ui = platform::ui;
using namespace std::string_literals;

constexpr const char* kMovieSrt =
    "1\r\n00:00:10,000 --> 00:00:12,000\r\nTen\r\n\r\n"
    "2\r\n00:01:56,500 --> 00:01:57,500\r\nNear the end\r\n";

class SubtitleDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLogEnabled(false);
    ASSERT_TRUE(test::writeFile(root_.host("/Media/movie.srt"), kMovieSrt));
    ASSERT_TRUE(test::writeFile(root_.host("/Media/movie.mkv"), "not played"));
    item_.setItemName("movie.mkv");
    item_.setMediaPath("/Media/movie.mkv");
    item_.setTotalTime(120);
    item_.setSubtitleIndex(-1);
  }
  void TearDown() override { setLogEnabled(true); }

  // The text after one tick at the position.
  std::string at(double position_ms) {
    display_.tick(item_, position_ms, nullptr);
    return display_.text();
  }

  test::ScopedDeviceRoot root_;
  MediaItem item_;
  SubtitleDisplay display_;
};

// The lookup time is the position plus the delay; past the end of the medium it becomes 3 s
// before the end; below 0 it is 0; an unknown length (0) clamps nothing.
TEST_F(SubtitleDisplayTest, TheDelayAndTheEndClampPlaceTheLookup) {
  struct Case {
    float delay_s;
    int total_s;
    double position_ms;
    const char* text;
  } cases[] = {
      {0, 120, 9'999, ""},
      {0, 120, 10'000, "Ten"},
      {0, 120, 12'000, "Ten"},
      {0, 120, 12'001, ""},
      {1.5f, 120, 8'499, ""},
      {1.5f, 120, 8'500, "Ten"},  // the 10.0 s cue 1.5 s early
      {1.5f, 120, 10'600, ""},
      {-1.5f, 120, 11'400, ""},
      {-1.5f, 120, 11'500, "Ten"},
      {5, 120, 119'000, "Near the end"},  // t = 124000 asks for 117000
      {0, 120, 121'000, "Near the end"},
      {0, 0, 10'500, "Ten"},  // an unknown length does not pin the time to 0
      {0, 0, 121'000, ""},
      {-20, 120, 10'000, ""},  // t below 0 asks for 0
  };
  for (const Case& c : cases) {
    item_.setSubtitleDelay(c.delay_s);
    item_.setTotalTime(c.total_s);
    display_.setSubtitleFiles(std::vector<std::string>{"/Media/movie.srt"});
    display_.resetSubtitle(item_, true);
    ASSERT_TRUE(display_.hasExternalFile());
    EXPECT_EQ(at(c.position_ms), c.text) << c.delay_s << " s delay at " << c.position_ms << " ms of " << c.total_s;
  }
}

// Matching by name through the media library; "None" (-2) keeps the matched file; a picked file
// wins; a picked file without cues shows nothing; an unreadable or vanished file shows nothing.
TEST_F(SubtitleDisplayTest, PickedAndMatchedFiles) {
  test::TestHub hub;
  hub.factory.initMedias(0, std::string("/Media"));
  ASSERT_TRUE(test::writeFile(root_.host("/Picked/other.srt"), "1\n00:00:10,000 --> 00:00:12,000\nPicked\n"));
  ASSERT_TRUE(test::writeFile(root_.host("/Picked/empty.srt"), "no cues here\n"));

  item_.setSubtitleIndex(-2);
  display_.resetSubtitle(item_, true);
  EXPECT_TRUE(display_.hasExternalFile());
  EXPECT_EQ(at(11'000), "Ten");

  display_.setExternalSubtitle("/Picked/other.srt");
  display_.resetSubtitle(item_, true);
  EXPECT_EQ(at(11'000), "Picked");

  display_.setExternalSubtitle("/Picked/empty.srt");
  display_.resetSubtitle(item_, true);
  EXPECT_TRUE(display_.hasExternalFile());
  EXPECT_EQ(at(11'000), "");

  display_.setExternalSubtitle("/Picked/missing.srt");
  display_.resetSubtitle(item_, true);
  EXPECT_FALSE(display_.hasExternalFile());
  EXPECT_TRUE(display_.tick(item_, 11'000, nullptr));
  EXPECT_EQ(display_.text(), "");

  // Listed by the library, then gone before the playback starts.
  display_.setExternalSubtitle(std::nullopt);
  std::filesystem::remove(root_.host("/Media/movie.srt"));
  display_.resetSubtitle(item_, true);
  EXPECT_FALSE(display_.hasExternalFile());
  EXPECT_EQ(at(11'000), "");
}

// With the "st" setting off no file is read, also after a playback that had one; streams get none.
TEST_F(SubtitleDisplayTest, TheSettingOffUsesNoFile) {
  display_.setSubtitleFiles(std::vector<std::string>{"/Media/movie.srt"});
  display_.resetSubtitle(item_, DataHelper::useSubtitle());
  ASSERT_TRUE(display_.hasExternalFile());
  EXPECT_EQ(at(11'000), "Ten");

  DataHelper::setUseSubtitle(false);
  display_.resetSubtitle(item_, DataHelper::useSubtitle());
  EXPECT_FALSE(display_.hasExternalFile());
  EXPECT_EQ(at(11'000), "");

  MediaItem stream;
  stream.setItemName("movie.mkv");
  stream.setSpItem(MediaItem::kStream);
  display_.resetSubtitle(stream, true);
  EXPECT_FALSE(display_.hasExternalFile());
}

// An engine with a medium "open" whose subtitle packets are queued by hand: stream 2 of a
// three-stream table counts in milliseconds. The demuxer has nothing more to give.
class EmbeddedSubtitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAVDecoderShared& r = *lib_.get_shareinfo();
    handle_.subtitle_stream = 2;
    handle_.subtitle_time_base = AVRational{1, 1000};
    r.iVideoProperties.AVDecoderHnd = &handle_;
    r.iVideoProperties.iHasSubTitle = 1;
    r.iVideoProperties.iSubTitleStreamNum = 2;
    Queue_Packet_Init(&r.iSubTitlePktQueue);
    r.iPlaying = 1;
    table_[0].type = 0;
    table_[0].codec_name = "h264";
    table_[1].type = 1;
    table_[1].codec_name = "aac";
    table_[2].type = 2;
    lib_.setFileStreamInfo(table_);
    lib_.setTotalstreamnum(3);
    item_.setTotalTime(120);
    item_.setSubtitleIndex(2);
  }
  void TearDown() override {
    // The table and the handle are the test's own.
    lib_.setInitMediaInfo();
    lib_.get_shareinfo()->iVideoProperties.AVDecoderHnd = nullptr;
  }

  void useCodec(const char* name) { table_[2].codec_name = name; }
  void queue(const std::string& data, int64_t pts_ms, int64_t duration_ms = 0) {
    VelkPacket* p = FFmpeg_Malloc_Packet();
    ASSERT_TRUE(p);
    ASSERT_EQ(av_new_packet(p->av, static_cast<int>(data.size())), 0);
    std::memcpy(p->av->data, data.data(), data.size());
    p->av->pts = pts_ms;
    p->av->duration = duration_ms;
    p->av->stream_index = 2;
    ASSERT_EQ(Queue_Packet_Put(&lib_.get_shareinfo()->iSubTitlePktQueue, p), 0);
  }
  int queued() { return Queue_Packet_GetNum(&lib_.get_shareinfo()->iSubTitlePktQueue); }

  // Ticks at each position and checks the text after it.
  void expectTexts(const std::vector<std::pair<double, std::string>>& steps) {
    for (const auto& [position_ms, text] : steps) {
      EXPECT_TRUE(display_.tick(item_, position_ms, &lib_)) << position_ms;
      EXPECT_EQ(display_.text(), text) << "at " << position_ms;
    }
  }

  AvDecoderLib lib_;
  DecoderHandle handle_;
  StreamTitle table_[3];
  MediaItem item_;
  SubtitleDisplay display_;
};

// A plain-text packet without a duration shows from its time for 3 s; one that comes before
// replaces nothing until it starts; one with a duration clears at its end.
TEST_F(EmbeddedSubtitleTest, PlainTextShowsFromItsTimeForItsDuration) {
  useCodec("subrip");
  queue("Hello\nthere", 5'000);
  queue("Later", 9'000, 500);
  expectTexts({{4'700, ""},
               {4'850, ""},  // read (it is due within the lead), not yet shown
               {5'000, "Hello\nthere"},
               {8'000, "Hello\nthere"},
               {8'100, ""},
               {9'000, "Later"},
               {9'500, "Later"},
               {9'600, ""}});
  EXPECT_EQ(queued(), 0);
}

// A packet that is not UTF-8 replaces the cue before it with an empty text.
TEST_F(EmbeddedSubtitleTest, InvalidTextShowsEmpty) {
  useCodec("subrip");
  queue("Hello", 1'000);
  queue("\0Bad \xff\xfe text"s, 2'000);
  queue("\0Fine"s, 6'000);
  expectTexts({{1'000, "Hello"}, {2'000, ""}, {4'900, ""}, {6'000, "Fine"}});
}

// The old packet form with "Dialogue:" lines shows both lines until the second cue's end; FFmpeg's
// form (one event per packet, timed by the packet) shows overlapping events together.
TEST_F(EmbeddedSubtitleTest, SubStationAlphaEvents) {
  useCodec("ssa");
  queue("Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,First\r\n"
        "Dialogue: 0,0:00:05.00,0:00:08.00,Default,,0,0,0,,{\\i1}Second{\\i0}",
        5'000);
  expectTexts({{5'000, "First\nSecond"}, {7'000, "First\nSecond"}, {8'000, "First\nSecond"}, {8'100, ""}});

  useCodec("ass");
  queue("0,0,Default,,0,0,0,,{\\b1}Hello\\NWorld", 10'000, 2'000);
  queue("1,0,Default,,0,0,0,,Top", 10'000, 1'000);
  queue("2,0,Default,,0,0,0", 10'500, 1'000);  // too few fields: nothing
  expectTexts({{10'000, "Hello\nWorld\nTop"}, {11'100, "Hello\nWorld"}, {12'100, ""}});
}

// mov_text: a 16-bit length, the text, then style boxes; an empty sample clears.
TEST_F(EmbeddedSubtitleTest, MovText) {
  useCodec("mov_text");
  queue("\x00\x08Hi there\x00\x00\x00\x0cstyl\x00\x00\x00\x00"s, 3'000, 1'500);
  queue("\x00\x00"s, 4'000, 1'000);
  expectTexts({{3'000, "Hi there"}, {3'900, "Hi there"}, {4'000, ""}});
}

// The chosen stream must be a subtitle stream of the engine's table, and the engine must play a
// medium: otherwise the tick reads nothing and leaves the text alone. A picked file (even one
// without cues) and "None" keep the engine from being asked.
TEST_F(EmbeddedSubtitleTest, TheEngineIsAskedOnlyForAPlayingSubtitleStream) {
  useCodec("subrip");
  queue("Kept", 1'000);
  expectTexts({{1'000, "Kept"}});
  queue("Not read", 1'100);

  struct Case {
    const char* name;
    int index;
    int playing;
    bool open;
    bool engine;
  } cases[] = {
      {"past the table", 3, 1, true, true},
      {"far past the table", 1'000'000, 1, true, true},
      {"a video stream", 0, 1, true, true},
      {"an audio stream", 1, 1, true, true},
      {"paused", 2, 2, true, true},
      {"no medium open", 2, 1, false, true},
      {"no engine", 2, 1, true, false},
  };
  TAVDecoderShared& r = *lib_.get_shareinfo();
  for (const Case& c : cases) {
    item_.setSubtitleIndex(c.index);
    r.iPlaying = c.playing;
    r.iVideoProperties.AVDecoderHnd = c.open ? &handle_ : nullptr;
    EXPECT_FALSE(display_.tick(item_, 1'200, c.engine ? &lib_ : nullptr)) << c.name;
    EXPECT_EQ(display_.text(), "Kept") << c.name;
    EXPECT_EQ(queued(), 1) << c.name;
  }
  r.iPlaying = 1;
  r.iVideoProperties.AVDecoderHnd = &handle_;
  item_.setSubtitleIndex(2);

  test::ScopedDeviceRoot root;
  ASSERT_TRUE(test::writeFile(root.host("/empty.srt"), "\n"));
  display_.setExternalSubtitle("/empty.srt");
  display_.resetSubtitle(item_, true);
  EXPECT_TRUE(display_.tick(item_, 1'200, &lib_));
  EXPECT_EQ(display_.text(), "");
  EXPECT_EQ(queued(), 1);

  // Choosing a stream drops the picked file; "None" then reads nothing either.
  display_.setExternalSubtitle(std::nullopt);
  display_.resetSubtitle(item_, true);
  item_.setSubtitleIndex(-2);
  EXPECT_TRUE(display_.tick(item_, 1'200, &lib_));
  EXPECT_EQ(queued(), 1);

  item_.setSubtitleIndex(2);
  expectTexts({{1'200, "Not read"}});
  EXPECT_EQ(queued(), 0);
}

// Picture-based subtitle packets never show their bytes, even when they read as UTF-8.
TEST_F(EmbeddedSubtitleTest, PictureSubtitlesShowNoText) {
  useCodec("dvd_subtitle");
  queue("looks like text", 1'000);
  expectTexts({{1'000, ""}});
  EXPECT_EQ(queued(), 0);
}

// A seek (a reset) drops cues of the position left behind.
TEST_F(EmbeddedSubtitleTest, ASeekDropsTheCuesOfThePositionBefore) {
  useCodec("subrip");
  queue("Before", 1'000, 5'000);
  queue("Pending", 1'150, 5'000);
  expectTexts({{1'000, "Before"}});
  display_.resetSubtitle(item_, false);
  expectTexts({{1'100, ""}});
}

// Exact text metrics for a test's scope: each glyph half the font size wide, each line the font
// size high.
struct ScopedFakeMetrics {
  ui::FakeTextMetrics metrics;
  ScopedFakeMetrics() { ui::setTextMetrics(&metrics); }
  ~ScopedFakeMetrics() { ui::setTextMetrics(nullptr); }
};

TEST(SubtitleLabelLayout, TheLabelTakesTheHeightOfItsWrappedTextOverTheBottomOfTheVideo) {
  ScopedFakeMetrics fake;  // 18 pt: 9 wide, 18 high
  SubtitleStyle style;
  style.fontSize = 18;
  style.fontOffset = 20;
  style.shadowRadius = 3;
  style.borderSize = 2;
  style.fontColor = ui::Color(1, 1, 0, 1);
  style.shadowColor = ui::Color(0, 0, 1, 1);
  style.borderColor = ui::Color(1, 0, 0, 1);
  const std::string long_cue(66, 'x');
  const std::string long_words = "When the night comes down over the harbour we walk along the quay";  // 65 characters
  struct Case {
    std::string text;
    ui::Rect video;
    bool phone;
    float height;  // wrapped lines x 18
  } cases[] = {
      {"", {0, 0, 480, 320}, false, 0},
      {"One", {0, 0, 480, 320}, false, 18},
      {"One\r\nTwo\nThree", {0, 0, 480, 320}, false, 54},
      // 17 glyphs a line: "Second embedded line" wraps after "Second".
      {"First line\nSecond embedded line", {0, 0, 160, 320}, false, 54},
      // 35 glyphs a line on a portrait phone, 53 in landscape: words wrap whole.
      {long_words, {0, 0, 320, 480}, true, 36},
      {long_words, {0, 0, 480, 320}, true, 36},
      {long_cue, {0, 0, 320, 480}, true, 36},
      // A portrait pad: 85 glyphs a line.
      {long_words, {0, 0, 768, 1024}, false, 18},
      {long_words + " " + long_words, {0, 0, 768, 1024}, false, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SubtitleLabel label;
    showSubtitleText(label, c.text, style, c.video, c.phone);
    EXPECT_EQ(label.text(), c.text);
    EXPECT_EQ(label.numberOfLines(), 0);  // every wrapped line shows
    const float bottom = c.video.height() + (c.phone ? 20 : 0) - 20;
    EXPECT_EQ(label.frame(), ui::Rect(0, bottom - c.height, c.video.width(), c.height));
  }
  SubtitleLabel label;
  showSubtitleText(label, "Text", style, ui::Rect(0, 0, 480, 320), false);
  EXPECT_EQ(label.font().size, 18);
  EXPECT_EQ(label.borderSize(), 2);
  EXPECT_EQ(label.borderColor(), style.borderColor);
  EXPECT_EQ(label.textColor(), style.fontColor);
  EXPECT_EQ(label.textAlignment(), ui::TextAlignment::Center);
  EXPECT_EQ(label.lineBreakMode(), ui::LineBreakMode::WordWrap);
  EXPECT_FALSE(label.clipsToBounds());
  EXPECT_EQ(label.layer().shadowColor, style.shadowColor);
  EXPECT_EQ(label.layer().shadowOffset, (ui::Size{2, 2}));
  EXPECT_EQ(label.layer().shadowRadius, 3);
  EXPECT_EQ(label.layer().shadowOpacity, 1);
}

TEST(SubtitleLabelLayout, TheOffsetPlacesTheLastLineButNeverBelowThePicture) {
  // The phone's label sits 20 lower: an offset under 20 there (under 0 on a pad) would put the
  // last line below the picture; it ends at the picture's bottom instead.
  ScopedFakeMetrics fake;
  SubtitleStyle style;
  style.fontSize = 18;
  struct Case {
    bool phone;
    int offset;
    float bottom;
  } cases[] = {
      {true, 20, 320}, {true, 60, 280}, {true, 10, 320}, {true, -40, 320},
      {false, 20, 300}, {false, 0, 320}, {false, -40, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.phone ? "phone" : "pad") + ", offset " + std::to_string(c.offset));
    style.fontOffset = c.offset;
    SubtitleLabel label;
    showSubtitleText(label, "One", style, ui::Rect(0, 0, 480, 320), c.phone);
    EXPECT_EQ(label.frame(), ui::Rect(0, c.bottom - 18, 480, 18));
  }
}

TEST(SubtitleStyleTest, ReadFromTheSettings) {
  test::ScopedDeviceRoot root;
  DataHelper::setFontSize(24);
  DataHelper::setFontOffset(-10);
  DataHelper::setShadowRadius(5);
  DataHelper::setBorderSize(0);
  DataHelper::setFontColor(RgbaColor{1, 0.5, 0, 1});
  DataHelper::setShadowColor(RgbaColor{0, 0, 1, 1});
  DataHelper::setBorderColor(RgbaColor{0, 1, 0, 1});
  const SubtitleStyle s = SubtitleStyle::fromSettings();
  EXPECT_EQ(s.fontSize, 24);
  EXPECT_EQ(s.fontOffset, -10);
  EXPECT_EQ(s.shadowRadius, 5);
  EXPECT_EQ(s.borderSize, 0);
  EXPECT_NEAR(s.fontColor.g, 0.5f, 0.01f);
  EXPECT_EQ(s.fontColor.r, 1);
  EXPECT_EQ(s.shadowColor, ui::Color(0, 0, 1, 1));
  EXPECT_EQ(s.borderColor, ui::Color(0, 1, 0, 1));
}

TEST(SubtitleDelayStepTest, TheFieldsNumberPlusOneStep) {
  struct Case {
    const char* field;
    float step;
    float delay;
  } cases[] = {
      {"1.5", 0.5f, 2.0f}, {"-1.0", 0.5f, -0.5f}, {"0.0", -0.5f, -0.5f}, {"+2", 0.5f, 2.5f},
      {" 2.5s", 0.5f, 3.0f}, {"", 0.5f, 0.5f},   {"abc", -0.5f, -0.5f}, {"nan", 0.5f, 0.5f},
      {"inf", 0.5f, 0.5f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(subtitleDelayStep(c.field, c.step), c.delay) << c.field;
}

}  // namespace
}  // namespace velk
