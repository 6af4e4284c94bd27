/*
 * Checks the avcC record parser, the format-description constructor built on it, and the NAL
 * length check applied to samples. Each malformed record or sample is copied into an exact-size
 * heap block before the call, so a read past its end is reported by AddressSanitizer instead of
 * landing in a vector whose capacity may exceed its size. Refused constructions must write null
 * into the out-pointer, even when it held a valid description before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vt/avc_config.h"
#include "platform/vt/format_description.h"

namespace vt = velk::platform::vt;
using Bytes = std::vector<uint8_t>;

namespace {

// A record with one SPS (4 bytes) and one PPS (2 bytes), four-byte NAL lengths.
Bytes goodRecord() {
  // By the record layout: version 1, profile 0x64, compatibility 0x00, level 0x1e. 0xff keeps 3 in
  // its low two bits, so lengths take 3 + 1 = 4 bytes. 0xe1 keeps 1 in its low five bits, so there
  // is one SPS; its length is 0x0004 and it starts with 0x67 (NAL type 7). Then comes a PPS count
  // of 1 and one PPS of length 2 that starts with 0x68 (type 8).
  return {1, 0x64, 0x00, 0x1e, 0xff, 0xe1, 0, 4, 0x67, 0x64, 0x00, 0x1e, 1, 0, 2, 0x68, 0xee};
}

// Builds a 320x240 H.264 description from atom with no extensions; only the pointer and size of
// the bytes are passed.
vt::OSStatus describe(const Bytes& atom, vt::CMFormatDescriptionRef* out) {
  return vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
      vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, 320, 240, vt::kAvcCAtomType,
      atom.data(), atom.size(), nullptr, out);
}

TEST(AvcConfig, ParsesParameterSetsAndLengthSize) {
  vt::AvcDecoderConfig config;
  ASSERT_TRUE(vt::parseAvcDecoderConfig(goodRecord().data(), goodRecord().size(), &config));
  EXPECT_EQ(config.profile, 0x64);
  EXPECT_EQ(config.level, 0x1e);
  EXPECT_EQ(config.nal_length_size, 4);
  ASSERT_EQ(config.sps.size(), 1u);
  EXPECT_EQ(config.sps[0], (Bytes{0x67, 0x64, 0x00, 0x1e}));
  ASSERT_EQ(config.pps.size(), 1u);
  EXPECT_EQ(config.pps[0], (Bytes{0x68, 0xee}));

  // No PPS (a count of 0), two-byte lengths and trailing extension bytes are all fine.
  const Bytes no_pps{1, 0x42, 0x00, 0x1e, 0xfd, 0xe1, 0, 2, 0x67, 0x42, 0, 0xfd, 0xf8, 0xf8};
  // Here 0xfd gives lengths of 1 + 1 = 2 bytes and the SPS is 0x67 0x42. The next byte is a PPS
  // count of 0, and 0xfd 0xf8 0xf8 are left over. Parsing into the same config must replace the
  // earlier PPS list, not add to it.
  ASSERT_TRUE(vt::parseAvcDecoderConfig(no_pps.data(), no_pps.size(), &config));
  EXPECT_EQ(config.nal_length_size, 2);
  EXPECT_TRUE(config.pps.empty());
}

TEST(AvcConfig, MalformedRecordsAreRefusedWithoutReadingPastThem) {
  struct Case {
    const char* what;
    Bytes record;
  };
  const Bytes good = goodRecord();
  auto with = [&](size_t index, uint8_t value) {
    Bytes b = good;
    b[index] = value;
    return b;
  };
  // Offsets changed through with(): 0 is the version and 4 the length-size byte (0xfe means 3-byte
  // lengths). 5 is the SPS count (0xe2 claims two SPS), 7 the low byte of the SPS length, 8 the
  // SPS NAL header, 12 the PPS count, 14 the low byte of the PPS length and 15 the PPS NAL header.
  // The cut case keeps bytes 0 to 11.
  const Case cases[] = {
      {"empty", {}},
      {"header only", {1, 0x64, 0x00, 0x1e, 0xff}},
      {"version 0", with(0, 0)},
      {"three-byte lengths", with(4, 0xfe)},
      {"no SPS", {1, 0x64, 0x00, 0x1e, 0xff, 0xe0, 1, 0, 2, 0x68, 0xee}},
      {"SPS longer than the record", with(7, 40)},
      {"SPS of length 0", {1, 0x64, 0x00, 0x1e, 0xff, 0xe1, 0, 0, 0}},
      {"SPS with the wrong NAL type", with(8, 0x68)},
      {"cut before the PPS count", Bytes(good.begin(), good.begin() + 12)},
      {"PPS count beyond the record", with(12, 2)},
      {"PPS longer than the record", with(14, 3)},
      {"PPS with the wrong NAL type", with(15, 0x67)},
      {"second SPS missing", with(5, 0xe2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size heap copy, so that AddressSanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.record.size()]);
    std::copy(c.record.begin(), c.record.end(), exact.get());
    vt::AvcDecoderConfig config;
    EXPECT_FALSE(vt::parseAvcDecoderConfig(exact.get(), c.record.size(), &config));
    // Not initialized, so the next check only passes if the refusing constructor writes null
    // itself.
    vt::CMFormatDescriptionRef description;
    EXPECT_EQ(vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
                  vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, 320, 240,
                  vt::kAvcCAtomType, exact.get(), c.record.size(), nullptr, &description),
              vt::kCMFormatDescriptionError_InvalidParameter);
    EXPECT_EQ(description, nullptr);
  }
}

TEST(FormatDescription, KeepsItsOwnCopyAndChecksItsArguments) {
  Bytes atom = goodRecord();
  vt::CMFormatDescriptionRef description;
  ASSERT_EQ(describe(atom, &description), vt::noErr);
  atom.assign(atom.size(), 0);  // the caller frees or reuses its bytes
  // The stored record still matches after the caller zeroed its bytes, so the description copied
  // them when it was created.
  EXPECT_EQ(description->avcC(), goodRecord());
  EXPECT_EQ(vt::CMFormatDescriptionGetMediaSubType(description), vt::kCMVideoCodecType_H264);
  EXPECT_EQ(vt::CMVideoFormatDescriptionGetDimensions(description).width, 320);
  EXPECT_EQ(vt::CMVideoFormatDescriptionGetDimensions(description).height, 240);

  // The older form, out-pointer eighth.
  vt::CMFormatDescriptionRef older;
  const Bytes good = goodRecord();
  // This overload has no extensions parameter; a 16x16 size is accepted.
  EXPECT_EQ(vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
                vt::kCFAllocatorDefault, vt::kCMVideoCodecType_H264, 16, 16, vt::kAvcCAtomType,
                good.data(), good.size(), &older),
            vt::noErr);
  EXPECT_NE(older, nullptr);

  struct Case {
    const char* what;
    vt::CMVideoCodecType codec;
    int32_t width, height;
    vt::FourCharCode atom_type;
    const uint8_t* atom;
    const void* extensions;
  };
  // Any non-null extensions pointer is refused; what it points at does not matter.
  const int dummy = 0;
  const Case cases[] = {
      {"other codec", vt::fourCharCode("mp4v"), 320, 240, vt::kAvcCAtomType, good.data(), nullptr},
      {"other atom", vt::kCMVideoCodecType_H264, 320, 240, vt::fourCharCode("hvcC"), good.data(),
       nullptr},
      {"width 0", vt::kCMVideoCodecType_H264, 0, 240, vt::kAvcCAtomType, good.data(), nullptr},
      {"negative height", vt::kCMVideoCodecType_H264, 320, -2, vt::kAvcCAtomType, good.data(),
       nullptr},
      {"no bytes", vt::kCMVideoCodecType_H264, 320, 240, vt::kAvcCAtomType, nullptr, nullptr},
      {"extensions", vt::kCMVideoCodecType_H264, 320, 240, vt::kAvcCAtomType, good.data(), &dummy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from a valid description, so the next check proves that a refused call overwrites the
    // out-pointer with null.
    vt::CMFormatDescriptionRef out = description;
    EXPECT_NE(vt::FigVideoFormatDescriptionCreateWithSampleDescriptionExtensionAtom(
                  vt::kCFAllocatorDefault, c.codec, c.width, c.height, c.atom_type, c.atom,
                  good.size(), c.extensions, &out),
              vt::noErr);
    EXPECT_EQ(out, nullptr);
  }
}

TEST(NalUnitLengths, EveryLengthMustFitInTheSample) {
  struct Case {
    const char* what;
    Bytes data;
    int length_size;
    bool valid;
  };
  // In "two units" the lengths 2 and 1 plus two 4-byte prefixes add up to exactly 11 bytes. In
  // "prefix cut off" two bytes remain after the first unit, too few for a prefix. Read with 4-byte
  // lengths, the two-byte data's first prefix is 0x00016500, far beyond its 7 bytes.
  const Case cases[] = {
      {"two units", {0, 0, 0, 2, 0x65, 0x88, 0, 0, 0, 1, 0x41}, 4, true},
      {"empty unit allowed", {0, 0, 0, 0, 0, 0, 0, 1, 0x41}, 4, true},
      {"two-byte lengths", {0, 1, 0x65, 0, 2, 0x41, 0x9a}, 2, true},
      {"one-byte lengths", {1, 0x65, 1, 0x41}, 1, true},
      {"empty sample", {}, 4, false},
      {"length one past the end", {0, 0, 0, 3, 0x65, 0x88}, 4, false},
      {"huge length", {0xff, 0xff, 0xff, 0xff, 0x65}, 4, false},
      {"prefix cut off", {0, 0, 0, 1, 0x65, 0, 0}, 4, false},
      {"two-byte data read as four-byte lengths", {0, 1, 0x65, 0, 2, 0x41, 0x9a}, 4, false},
      {"three-byte lengths", {0, 0, 1, 0x65}, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.data.size()]);
    std::copy(c.data.begin(), c.data.end(), exact.get());
    EXPECT_EQ(vt::nalUnitLengthsValid(exact.get(), c.data.size(), c.length_size), c.valid);
  }
}

}  // namespace
