// The hardware decoder path on real H.264 files: every extradata layout it accepts gives the
// same pictures as the software decoder, in presentation order; streams it cannot take fail
// its init so that the caller decodes in software.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "alllib/DVDVideoCodecVideoToolBox2.h"
#include "avdecoder/media_helpers.h"  // tests/avdecoder
#include "platform/vt/vt.h"
#include "support/paths.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace velk {
namespace {

using Bytes = std::vector<uint8_t>;
using test::fixturePath;
using test::OpenedMedia;

using Picture = test::PackedPicture;

// A ring slot of w x h.
struct Slot {
  // Each chroma plane is a quarter of the luma plane (4:2:0), so 320 x 240 gives 76800 bytes of Y
  // and 19200 each of U and V.
  Slot(int w, int h) : y(size_t(w) * h), u(size_t(w) * h / 4), v(size_t(w) * h / 4) {}
  // The view holds raw pointers into the three vectors, so it stays valid only while this Slot
  // lives and its vectors keep their size.
  VideoToolboxSlot view() { return {y.data(), u.data(), v.data()}; }
  std::string planes() const {
    // The hash covers all three planes, and only the luma size is passed in, so two slots compare
    // equal only when every plane matches.
    return test::planesMd5(y.data(), u.data(), v.data(), y.size());
  }
  Bytes y, u, v;
};

// The software decoder's pictures, packed to w x h as the video thread copies them.
std::vector<Picture> softwarePictures(const std::string& file, int w, int h) {
  // These are the reference pictures that every hardware layout is compared against, packed to the
  // same w x h as the Slot the hardware path fills.
  return test::softwarePackedPictures(fixturePath(file), w, h);
}

// How the test hands the stream to the hardware path.
enum class Layout { kMp4AvcC, kStartCodes, kLengthPrefixed, kThreeByteLengths };

// Holds the first SPS and PPS of the stream, without any length prefix or start code.
struct ParameterSets {
  Bytes sps, pps;
};

// The MP4 fixtures carry avcC extradata with four-byte NAL lengths. The non-fatal checks let a
// malformed config still reach .at(0), which throws if the config has no SPS or no PPS.
ParameterSets parameterSets(const TVideoProperties& props) {
  platform::vt::AvcDecoderConfig config;
  EXPECT_TRUE(platform::vt::parseAvcDecoderConfig(props.h264_extradata_buf,
                                                  size_t(props.h264_extradata_size), &config));
  EXPECT_EQ(config.nal_length_size, 4);
  return {config.sps.at(0), config.pps.at(0)};
}

// Writes n big-endian in size bytes; for example, n = 0x1234 with size 3 gives 00 12 34. Bits
// above size bytes are dropped.
void putLength(Bytes& out, size_t n, int size) {
  for (int k = size - 1; k >= 0; --k) out.push_back(uint8_t(n >> (8 * k)));
}

// Builds the extradata for each layout from the file's own avcC, so every layout describes the
// same SPS and PPS.
Bytes extradataFor(const TVideoProperties& props, Layout layout) {
  Bytes avcc(props.h264_extradata_buf, props.h264_extradata_buf + props.h264_extradata_size);
  ParameterSets ps = parameterSets(props);
  Bytes out;
  switch (layout) {
    case Layout::kMp4AvcC:
      return avcc;
    case Layout::kThreeByteLengths:
      // In avcC the low two bits of the fifth byte hold the NAL length size minus one. 0xFE leaves
      // 2 there, which means three-byte lengths, and the upper bits stay set.
      avcc[4] = 0xFE;
      return avcc;
    case Layout::kStartCodes:
      // Annex B form: a four-byte start code before the SPS, then before the PPS, with no avcC
      // header.
      for (const Bytes* u : {&ps.sps, &ps.pps}) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u->begin(), u->end());
      }
      return out;
    case Layout::kLengthPrefixed:
      // Here the SPS and PPS each get a bare four-byte length and no avcC header, which is the
      // same framing as the packets.
      for (const Bytes* u : {&ps.sps, &ps.pps}) {
        putLength(out, u->size(), 4);
        out.insert(out.end(), u->begin(), u->end());
      }
      return out;
  }
  // Reached only for a value outside the enum, and gives empty extradata.
  return out;
}

// The MP4 packet (four-byte lengths) rewritten for the layout.
Bytes packetFor(const AVPacket* av, Layout layout) {
  Bytes in(av->data, av->data + av->size);
  // The avcC and length-prefixed layouts both use four-byte lengths, as the MP4 packets already
  // do, so those packets pass through unchanged.
  if (layout != Layout::kStartCodes && layout != Layout::kThreeByteLengths) return in;
  Bytes out;
  size_t pos = 0;
  // Walks the packet's four-byte big-endian NAL lengths. A tail shorter than four bytes is not
  // copied.
  while (pos + 4 <= in.size()) {
    size_t len = (size_t(in[pos]) << 24) | (size_t(in[pos + 1]) << 16) |
                 (size_t(in[pos + 2]) << 8) | in[pos + 3];
    pos += 4;
    if (layout == Layout::kStartCodes) {
      out.insert(out.end(), {0, 0, 0, 1});
    } else {
      // Three-byte lengths match the extradata of kThreeByteLengths, where byte 4 was set to 0xFE.
      putLength(out, len, 3);
    }
    out.insert(out.end(), in.begin() + long(pos), in.begin() + long(pos + len));
    pos += len;
  }
  return out;
}

// Here w and h are the packed ring sizes (widthmod8, heightmod2), while width and height come from
// the file. The iOS version is fixed at 6.1 for every stream.
VideoToolboxStream streamOf(const OpenedMedia& m, const Bytes& extradata, int w, int h) {
  VideoToolboxStream s;
  s.handle = m.handle();
  s.width = m.props.iWidth;
  s.height = m.props.iHeight;
  s.max_ref_frames = m.props.max_ref_frames;
  s.extradata = extradata.data();
  s.extradata_size = int(extradata.size());
  s.widthmod8 = w;
  s.heightmod2 = h;
  s.iosversion = 6.1f;
  return s;
}

// Submits every video packet; takes pictures whenever the list is full, as the display thread.
std::vector<Picture> hardwarePictures(const std::string& file, Layout layout, int w, int h,
                                      int* refused = nullptr) {
  OpenedMedia m(fixturePath(file), 1, -1, -1, -1, 1);
  std::vector<Picture> out;
  Bytes extradata = extradataFor(m.props, layout);
  // init returns 1 when a session was made. Any other value means the caller would decode in
  // software, which fails the test here.
  if (videotoolbox_init(streamOf(m, extradata, w, h)) != 1) {
    ADD_FAILURE() << "init failed";
    return out;
  }
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  VelkPacket* converted = FFmpeg_Malloc_Packet();
  Slot slot(w, h);
  while (FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    Bytes data = packetFor(pkt->av, layout);
    // Unref frees the previous packet's buffer before av_new_packet allocates one of the new size.
    av_packet_unref(converted->av);
    av_new_packet(converted->av, int(data.size()));
    std::copy(data.begin(), data.end(), converted->av->data);
    // The timestamps are copied because the reordered output is identified by its pts.
    converted->av->pts = pkt->av->pts;
    converted->av->dts = pkt->av->dts;
    int r = videotoolbox_Decode(converted);
    // When the caller asks, this counts the packets whose decode returned a negative value.
    if (refused) *refused += r < 0;
    int64_t pts = -1;
    // Pictures are taken only while the list reports no space, as the display thread does. This is
    // why the last few pictures are never taken.
    while (videotoolbox_Get_buf_space() == 0 && videotoolbox_GetPicture(slot.view(), &pts) == 1) {
      out.push_back({pts, slot.planes()});
    }
  }
  FFmpeg_Free_Packet(converted);
  FFmpeg_Free_Packet(pkt);
  videotoolbox_end();
  return out;
}

// The pictures are compared by index, which works because both lists are in presentation order.
// The hardware list may only be shorter.
void expectSamePictures(const std::vector<Picture>& hw, const std::vector<Picture>& sw) {
  // Pictures leave the list only while it is full: the last few stay behind.
  ASSERT_GE(hw.size() + 5, sw.size());
  ASSERT_LE(hw.size(), sw.size());
  for (size_t i = 0; i < hw.size(); ++i) {
    EXPECT_EQ(hw[i].pts_ms, sw[i].pts_ms) << i;
    EXPECT_EQ(hw[i].planes, sw[i].planes) << i;
  }
}

TEST(HardwareDecodeTest, EveryExtradataLayoutGivesTheSoftwarePictures) {
  const std::vector<Picture> sw = softwarePictures("h264_bf2.mp4", 320, 240);
  ASSERT_GE(sw.size(), 45u);
  for (Layout layout : {Layout::kMp4AvcC, Layout::kStartCodes, Layout::kLengthPrefixed,
                        Layout::kThreeByteLengths}) {
    // The trace shows the layout as its enum index, 0 to 3 in declaration order.
    SCOPED_TRACE(int(layout));
    expectSamePictures(hardwarePictures("h264_bf2.mp4", layout, 320, 240), sw);
  }
}

TEST(HardwareDecodeTest, PresentationOrderFromDecodeOrderIPBB) {
  std::vector<Picture> hw = hardwarePictures("h264_bf2.mp4", Layout::kMp4AvcC, 320, 240);
  ASSERT_GE(hw.size(), 8u);
  // The fixture's frames are 40 ms apart. Decode order I P B B must come out as 0, 40, 80, ... ms.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(hw[i].pts_ms, int64_t(40 * i)) << i;
}

TEST(HardwareDecodeTest, ChromaSplitWithEightByteBlocks) {
  // 328 = five 64-byte blocks and one 8-byte block of chroma pairs per row.
  expectSamePictures(hardwarePictures("h264_328x184.mp4", Layout::kMp4AvcC, 328, 184),
                     softwarePictures("h264_328x184.mp4", 328, 184));
}

// With three-byte lengths set in the extradata, a packet whose first NAL claims more bytes than
// the packet holds is refused, and the decoder is still usable afterwards.
TEST(HardwareDecodeTest, BadNalLengthLosesThatPacketOnly) {
  OpenedMedia m(fixturePath("h264_bf2.mp4"), 1, -1, -1, -1, 1);
  Bytes extradata = extradataFor(m.props, Layout::kThreeByteLengths);
  ASSERT_EQ(videotoolbox_init(streamOf(m, extradata, 320, 240)), 1);
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  ASSERT_EQ(av_new_packet(pkt->av, 8), 0);
  const uint8_t past[8] = {0x00, 0x40, 0x00, 0x65, 0x88, 0x84, 0x00, 0x21};  // 16 KiB claimed
  std::copy(past, past + 8, pkt->av->data);
  pkt->av->pts = 0;
  EXPECT_EQ(videotoolbox_Decode(pkt), -1);
  // After unref the packet has no data, and decoding it submits nothing and returns 0.
  av_packet_unref(pkt->av);
  EXPECT_EQ(videotoolbox_Decode(pkt), 0);  // nothing to submit
  FFmpeg_Free_Packet(pkt);
  videotoolbox_end();
}

// Each refused case must make init return 0, so that the caller falls back to software. A normal
// stream must still init afterwards.
TEST(HardwareDecodeTest, InitFailsWhereTheStreamCannotGoThroughIt) {
  OpenedMedia m(fixturePath("h264_bf2.mp4"), 1, -1, -1, -1, 1);
  const Bytes avcc = extradataFor(m.props, Layout::kMp4AvcC);
  const Bytes no_sps = {0, 0, 0, 1, 0x68, 0xEB, 0xE3, 0xCB};
  struct Case {
    const char* why;
    Bytes extradata;
    int width;
    bool decoder_available;
  };
  const Case cases[] = {
      {"no picture size", avcc, 0, true},
      {"six bytes of extradata", Bytes(avcc.begin(), avcc.begin() + 6), 320, true},
      {"no SPS", no_sps, 320, true},
      {"no session on this device", avcc, 320, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // This is a process-wide switch, and it is set back to true after the loop so that later tests
    // can make sessions.
    platform::vt::setVideoDecoderAvailable(c.decoder_available);
    VideoToolboxStream s = streamOf(m, c.extradata, 320, 240);
    // The width is overridden after streamOf, because streamOf always takes the file's width.
    s.width = c.width;
    EXPECT_EQ(videotoolbox_init(s), 0);
  }
  platform::vt::setVideoDecoderAvailable(true);
  VideoToolboxStream s = streamOf(m, avcc, 320, 240);
  EXPECT_EQ(videotoolbox_init(s), 1);
  // init is called again without end. The depth follows max_ref_frames: the fixture gives 4, and 6
  // gives 5, which matches the frame list's kDepth and kDeepDepth.
  EXPECT_EQ(videotoolbox_ListDepth(), 4);
  s.max_ref_frames = 6;
  EXPECT_EQ(videotoolbox_init(s), 1);
  EXPECT_EQ(videotoolbox_ListDepth(), 5);
  videotoolbox_end();
}

TEST(HardwareDecodeTest, ResetEmptiesTheList) {
  OpenedMedia m(fixturePath("h264_bf2.mp4"), 1, -1, -1, -1, 1);
  const Bytes avcc = extradataFor(m.props, Layout::kMp4AvcC);
  ASSERT_EQ(videotoolbox_init(streamOf(m, avcc, 320, 240)), 1);
  VelkPacket* pkt = FFmpeg_Malloc_Packet();
  int submitted = 0;
  while (submitted < 3 && FFmpeg_Read_Packet(m.handle(), pkt) == 0) {
    if (pkt->av->stream_index != m.props.iVideoStreamNum) continue;
    // The kMp4AvcC extradata matches the raw MP4 packets, so they are submitted without any
    // rewriting.
    EXPECT_EQ(videotoolbox_Decode(pkt), 0);
    ++submitted;
  }
  videotoolbox_Reset();  // the frames the session held come out, then everything goes
  // After the reset the list reports space, has no earliest pts (-1) and hands out no picture.
  EXPECT_EQ(videotoolbox_Get_buf_space(), 1);
  EXPECT_EQ(videotoolbox_GetPts(), -1);
  Slot slot(320, 240);
  int64_t pts = 0;
  EXPECT_EQ(videotoolbox_GetPicture(slot.view(), &pts), 0);
  FFmpeg_Free_Packet(pkt);
  videotoolbox_end();
}

}  // namespace
}  // namespace velk
