/*
 * Tests for opening media through the decoder, followed by timestamp conversion and seeking on an
 * opened handle. Most tests build an OpenedMedia from a path and four stream choices, then check
 * its result code, the TVideoProperties in props, the stream table and fields of the decoder
 * handle. The stream-choice cases show how these arguments act: -2 takes the first stream of a
 * kind, -1 takes the last only when the second argument (pick_last) is 1, and an explicit index
 * must name a stream of that kind. The timestamp and seek tests read packets allocated with
 * FFmpeg_Malloc_Packet and release them with FFmpeg_Free_Packet before the media goes out of
 * scope.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "avdecoder/decoder_handle.h"
#include "media_helpers.h"
#include "support/loopback_servers.h"
#include "support/paths.h"

namespace velk {
namespace {

using test::fixturePath;
using test::OpenedMedia;

// Maps a null C string to "(null)", so gtest compares absent languages, titles and codec names as
// strings without dereferencing null.
std::string str(const char* s) { return s ? s : "(null)"; }

// The fixture has four streams in this order: video 0, audio 1 and 2, subtitle 3. With -2 for
// every kind, the first stream of each kind is chosen, giving video 0, audio 1 and subtitle 3.
TEST(OpenTest, MkvStreamTableAndProperties) {
  OpenedMedia m(fixturePath("tracks.mkv"), 0, -2, -2, -2);
  ASSERT_EQ(m.result, 0);
  const TVideoProperties& p = m.props;
  ASSERT_NE(p.AVDecoderHnd, nullptr);
  EXPECT_EQ(p.total_stream, 4);
  EXPECT_EQ(p.total_video_stream, 1);
  EXPECT_EQ(p.total_audio_stream, 2);
  EXPECT_EQ(p.total_subtitle_stream, 1);
  EXPECT_EQ(p.iVideoStreamNum, 0);
  EXPECT_EQ(p.iAudioStreamNum, 1);
  EXPECT_EQ(p.iSubTitleStreamNum, 3);
  EXPECT_EQ(p.iHasVideo, 1);
  EXPECT_EQ(p.iHasAudio, 1);
  EXPECT_EQ(p.iHasSubTitle, 1);
  EXPECT_EQ(str(p.iVideoCodecName), "h264");
  EXPECT_EQ(str(p.iAudioCodecName), "aac");
  EXPECT_EQ(p.is_mp4, 0);
  EXPECT_EQ(p.iWidth, 320);
  EXPECT_EQ(p.iHeight, 240);
  EXPECT_EQ(p.iFps, 25);
  EXPECT_EQ(p.iSampleRate, 44100u);
  EXPECT_EQ(p.iChannels, 1u);
  EXPECT_EQ(p.iDecodeChannels, 1u);
  // The duration is checked against a window, 2000 up to but not including 2200, rather than an
  // exact value.
  EXPECT_GE(p.iDuration, 2000u);
  EXPECT_LT(p.iDuration, 2200u);
  EXPECT_GT(p.iTotalbitrate, 0);
  EXPECT_EQ(p.avctx_pix_fmt, 0);  // planar 4:2:0

  struct Entry {
    int type;
    const char* language;
    const char* title;
    const char* codec;
  };
  // One row per stream in container order. The type is 0, 1 or 2, matching the video, audio and
  // subtitle positions chosen above. The subtitle title, with its escapes and non-ASCII bytes,
  // must come back byte for byte.
  const Entry expected[] = {
      {0, nullptr, nullptr, "h264"},
      {1, "eng", "Main", "aac"},
      {1, "fre", "Commentary", "aac"},
      {2, "ger", "Subs \"q\" \\ \x01\xff end", "subrip"},
  };
  ASSERT_NE(m.table, nullptr);
  // Four rows, matching total_stream. SCOPED_TRACE puts the failing row index in each message.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.table[i].type, expected[i].type);
    EXPECT_EQ(str(m.table[i].language), str(expected[i].language));
    EXPECT_EQ(str(m.table[i].title), str(expected[i].title));
    EXPECT_EQ(str(m.table[i].codec_name), str(expected[i].codec));
  }
}

TEST(OpenTest, StreamChoiceOnTwoAudioTracks) {
  struct Case {
    const char* name;
    int pick_last, want_audio;
    int expected_audio, expected_has_audio;
  };
  // With pick_last 0 and -2, the first audio stream (1) is taken. With pick_last 1 and -1, the
  // last (2) is taken. With pick_last 0 and -1, none is taken. Index 0 is the video stream, so
  // asking for it as audio gives no audio at all.
  const Case cases[] = {
      {"first", 0, -2, 1, 1},
      {"last", 1, -1, 2, 1},
      {"explicit second", 0, 2, 2, 1},
      {"none", 0, -1, -1, 0},
      {"index of the video stream", 0, 0, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenedMedia m(fixturePath("tracks.mkv"), c.pick_last, -1, c.want_audio, -1);
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.props.iAudioStreamNum, c.expected_audio);
    EXPECT_EQ(m.props.iHasAudio, c.expected_has_audio);
    // Video and subtitles are passed -1 here, so they are chosen only when pick_last is 1. The
    // subtitle flag therefore equals pick_last.
    EXPECT_EQ(m.props.iVideoStreamNum, c.pick_last ? 0 : -1);
    EXPECT_EQ(m.props.iHasSubTitle, c.pick_last);
  }
}

TEST(OpenTest, ContainerFactsAndH264Values) {
  // A marker that cannot be a real expected start. It switches the check to comparing against the
  // container's own start time.
  constexpr int64_t kContainerStart = -1;
  struct Case {
    const char* file;
    int is_mp4;
    int max_ref_frames;
    bool extradata;
    int64_t start_us;  // after the duration rule; kContainerStart: the container's own, above 0
  };
  // Only the two H.264 MP4 files carry extradata. The TS, AVI and M4A fixtures must leave the
  // buffer null and the size 0. max_ref_frames is 4 for two of the H.264 files and -1 for the
  // rest, including h264_main32_refs5.mp4.
  const Case cases[] = {
      {"sample.mp4", 1, 4, true, 0},
      {"h264_main32_refs5.mp4", 1, -1, true, 0},
      {"sample.ts", 0, 4, false, kContainerStart},  // a transport stream keeps its start time
      {"mpeg4_mp3.avi", 0, -1, false, 0},
      {"audio.m4a", 1, -1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    OpenedMedia m(fixturePath(c.file), 1, -1, -1, -1);
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.props.is_mp4, c.is_mp4);
    EXPECT_EQ(m.props.max_ref_frames, c.max_ref_frames);
    EXPECT_EQ(m.props.h264_extradata_buf != nullptr, c.extradata);
    EXPECT_EQ(m.props.h264_extradata_size > 0, c.extradata);
    // For the transport stream, start_time_us must be positive and equal to the format's
    // start_time unchanged. Every other fixture must report 0.
    if (c.start_us == kContainerStart) {
      EXPECT_GT(m.handle()->start_time_us, 0);
      EXPECT_EQ(m.handle()->start_time_us, m.handle()->format->start_time);
    } else {
      EXPECT_EQ(m.handle()->start_time_us, c.start_us);
    }
  }
}

// The payload of the first box of `type` in an MP4 file, found by walking the box tree.
std::string mp4Box(const std::string& file, const std::string& type) {
  // Takes the first byte match of the four-character type anywhere in the file and returns an
  // empty string when there is none, or when fewer than four bytes precede it.
  size_t at = file.find(type);
  if (at == std::string::npos || at < 4) return {};
  auto u8 = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(file[i])); };
  // Reads the box size big-endian from the four bytes before the type. Bytes 00 00 00 2F give 47,
  // so the payload returned after the 8-byte header is 39 bytes.
  uint32_t size = (u8(at - 4) << 24) | (u8(at - 3) << 16) | (u8(at - 2) << 8) | u8(at - 1);
  return file.substr(at + 4, size - 8);
}

TEST(OpenTest, Mp4ExtradataIsACopyOfItsAvcCBox) {
  OpenedMedia m(fixturePath("sample.mp4"), 1, -1, -1, -1);
  ASSERT_EQ(m.result, 0);
  std::string avcc = mp4Box(test::readFile(fixturePath("sample.mp4")), "avcC");
  ASSERT_FALSE(avcc.empty());
  ASSERT_EQ(m.props.h264_extradata_size, static_cast<int>(avcc.size()));
  EXPECT_EQ(std::memcmp(m.props.h264_extradata_buf, avcc.data(), avcc.size()), 0);
  // The first byte of an avcC payload is the configuration version, which is 1.
  EXPECT_EQ(m.props.h264_extradata_buf[0], 1);

  // Freeing the decoder must also release the extradata copy and zero both fields in props. The
  // handle is then cleared so props no longer holds a freed pointer.
  FFmpeg_Free_Decoder_Last(m.props.AVDecoderHnd, &m.props);
  m.props.AVDecoderHnd = nullptr;
  EXPECT_EQ(m.props.h264_extradata_buf, nullptr);
  EXPECT_EQ(m.props.h264_extradata_size, 0);
}

TEST(OpenTest, UnreadableInputFailsAndLeavesTheTable) {
  StreamTitle sentinel;
  for (const std::string& path : {fixturePath("random.bin"), fixturePath("no-such-file.mp4")}) {
    SCOPED_TRACE(path);
    TVideoProperties props;
    // The flags are preset to 1, so the zero sum checked below shows that the failed open cleared
    // them.
    props.iHasVideo = props.iHasAudio = props.iHasSubTitle = 1;
    StreamTitle* table = &sentinel;
    // Both random bytes and a missing file must return -1. The table pointer must keep the
    // sentinel's address, so nothing is allocated into it.
    EXPECT_EQ(FFmpeg_Init_AVdecoder(path.c_str(), &props, &table, 1, -1, -1, -1, 1), -1);
    EXPECT_EQ(table, &sentinel);
    EXPECT_EQ(props.AVDecoderHnd, nullptr);
    EXPECT_EQ(props.iHasVideo + props.iHasAudio + props.iHasSubTitle, 0);
    EXPECT_EQ(props.h264_extradata_buf, nullptr);
  }
}

// An input named by a URL is opened through network protocols only, itself and whatever it opens
// in turn (an HLS playlist's segments): a peer's address never reaches a local file.
TEST(OpenTest, UrlsOpenThroughNetworkProtocolsOnly) {
  const std::string local = fixturePath("sample.ts");
  const std::string segment = test::readFile(local);
  ASSERT_FALSE(segment.empty());
  auto playlist = [](const std::string& segment_url) {
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:2.0,\n" + segment_url + "\n#EXT-X-ENDLIST\n";
  };
  // Captured by reference and filled in only after the server exists, because the segment URL
  // needs the server's address. It is assigned before any request is made.
  std::string http_list_url;
  test::AnsweringServer server([&](const std::string& head) {
    const std::string type = "Content-Type: application/vnd.apple.mpegurl\r\n";
    if (head.starts_with("GET /net.m3u8 ")) return test::AnsweringServer::reply("200 OK", playlist(http_list_url), type);
    if (head.starts_with("GET /local.m3u8 ")) return test::AnsweringServer::reply("200 OK", playlist("file://" + local), type);
    if (head.starts_with("GET /seg.ts ")) return test::AnsweringServer::reply("200 OK", segment, "Content-Type: video/mp2t\r\n");
    return test::AnsweringServer::reply("404 Not Found");
  });
  http_list_url = server.url("seg.ts");
  struct Case {
    std::string url;
    bool opens;
  };
  // A plain local path must still open. Every form that reaches a local file through a URL must be
  // refused: the file scheme in any letter case, concat, subfile, and a remote playlist naming a
  // local segment.
  const Case cases[] = {
      {local, true},                                     // a local path, as the library plays it
      {server.url("seg.ts"), true},                      // plain http
      {server.url("net.m3u8"), true},                    // HLS with http segments
      {"file:" + local, false},
      {"file://" + local, false},
      {"FILE://" + local, false},
      {"concat:" + local + "|" + local, false},
      {"subfile,,start,0,end,0,:" + local, false},
      {server.url("local.m3u8"), false},                 // HLS over http naming a local segment
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    OpenedMedia m(c.url, 1, -2, -2, -2);
    // Opening counts only when the result is 0 and at least one video or audio stream was found. A
    // refused URL may fail in either way.
    EXPECT_EQ(m.result == 0 && m.props.iHasVideo + m.props.iHasAudio > 0, c.opens);
  }
}

TEST(OpenTest, MediumWithoutStreams) {
  test::TempDir dir;
  // A text file in FFmpeg's metadata format, which opens as a medium with no streams.
  ASSERT_TRUE(test::writeFile(dir / "empty.txt", ";FFMETADATA1\ntitle=nothing here\n"));
  OpenedMedia m(dir / "empty.txt", 1, -2, -2, -2);
  // Opening must succeed and still return a handle and a table, with every index at -1, no kind
  // present and max_ref_frames -1.
  ASSERT_EQ(m.result, 0);
  EXPECT_NE(m.handle(), nullptr);
  EXPECT_NE(m.table, nullptr);
  EXPECT_EQ(m.props.total_stream, 0);
  EXPECT_EQ(m.props.iHasVideo + m.props.iHasAudio + m.props.iHasSubTitle, 0);
  EXPECT_EQ(m.props.iVideoStreamNum, -1);
  EXPECT_EQ(m.props.iAudioStreamNum, -1);
  EXPECT_EQ(m.props.max_ref_frames, -1);
}

TEST(TimestampTest, StreamKindsAndVp8Repair) {
  // Video only: the audio kind converts to 0, the video kind through its time base.
  {
    OpenedMedia m(fixturePath("mpeg2.mpg"), 1, -1, -1, -1);
    ASSERT_EQ(m.result, 0);
    // Preset to -7, so the 0 written for the missing audio kind is visible.
    int64_t out = -7;
    EXPECT_EQ(getpts_q2d(m.handle(), 90'000, &out, 0), 0);
    EXPECT_EQ(out, 0);
    // 90,000 ticks at 90,000 per second is one second, returned and written out as 1,000.
    EXPECT_EQ(getpts_q2d(m.handle(), 90'000, &out, 1), 1'000);  // 90 kHz time base
    EXPECT_EQ(out, 1'000);
    // INT64_MIN is FFmpeg's no-timestamp value and converts to 0. A null output pointer is
    // accepted, and so is kind 2 below.
    EXPECT_EQ(getpts_q2d(m.handle(), INT64_MIN, nullptr, 1), 0);  // missing timestamp
    EXPECT_EQ(getpts_q2d(m.handle(), 90'000, nullptr, 2), 0);
  }
  OpenedMedia m(fixturePath("vp8_vorbis.webm"), 1, -1, -1, -1);
  ASSERT_EQ(m.result, 0);
  ASSERT_STREQ(m.props.iVideoCodecName, "vp8");
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  ASSERT_NE(pkt, nullptr);
  // Sets dts and pts on the packet and asks for the real timestamp. A pts left at INT64_MIN means
  // absent.
  auto real = [&](int64_t dts, int64_t pts = INT64_MIN) {
    pkt->av->dts = dts;
    pkt->av->pts = pts;
    return getrealpts(m.handle(), pkt, nullptr, 1);
  };
  // These values trace one rule: a dts more than 10,000 ahead of the last timestamp is replaced by
  // the last timestamp plus 50. Here 0 + 50 gives 50, and later 10,100 + 50 gives 10,150. A jump
  // of exactly 10,000 is kept.
  EXPECT_EQ(real(20'000), 50);   // right after the open: 20,000 ahead of 0
  EXPECT_EQ(real(100), 100);
  EXPECT_EQ(real(10'100), 10'100);  // exactly 10,000 ahead
  EXPECT_EQ(real(20'101), 10'150);  // 10,001 ahead
  EXPECT_EQ(real(40), 40);          // a step back is kept
  EXPECT_EQ(real(INT64_MIN, 80), 80);  // no dts: the pts
  EXPECT_EQ(real(INT64_MIN), 0);       // neither: 0, and the last timestamp stays 80
  // 10,080 is exactly 10,000 ahead of the last kept timestamp, 80, so it passes unchanged.
  EXPECT_EQ(real(10'080), 10'080);
  FFmpeg_Free_Packet(pkt);
}

TEST(SeekTest, SeeksWithinTheMediumAndReadsOn) {
  // A null handle must make seeking return -1 and flushing do nothing.
  EXPECT_EQ(FFmpeg_Seek_Decoder(nullptr, 0), -1);
  FFmpeg_Flush_Buffers(nullptr);
  for (const char* file : {"sample.mp4", "sample.ts", "audio.mp3"}) {
    SCOPED_TRACE(file);
    OpenedMedia m(fixturePath(file), 1, -1, -1, -1);
    ASSERT_EQ(m.result, 0);
    VelkPacket* pkt = FFmpeg_Malloc_Packet();
    // Seeking to 0, to 1 s, far past the end and before the start must each return a non-negative
    // result. After a flush, a packet must still read.
    for (int ms : {0, 1'000, 1'000'000, -5}) {
      EXPECT_GE(FFmpeg_Seek_Decoder(m.handle(), ms), 0) << ms;
      FFmpeg_Flush_Buffers(m.handle());
      EXPECT_EQ(FFmpeg_Read_Packet(m.handle(), pkt), 0) << ms;
    }
    FFmpeg_Free_Packet(pkt);
  }
}

}  // namespace
}  // namespace velk
