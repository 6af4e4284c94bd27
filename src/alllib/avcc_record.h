// The H.264 configuration record ('avcC') that the hardware decoder's format description needs,
// built from codec extradata in any of its three layouts, and the packet conversions that go
// with each layout. Extradata and packets come from files: every NAL length is checked against
// the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velk::vtb {

enum class ExtradataLayout {
  kAvcC,            // already a configuration record (first byte 1)
  kStartCodes,      // a start-code stream (00 00 00 01 ...)
  kLengthPrefixed,  // NAL units with four-byte big-endian lengths
};

ExtradataLayout extradataLayout(const uint8_t* data, size_t size);

// A configuration record from the last SPS and the last PPS among the extradata's NAL units
// (walked as the layout says; a length running past the data ends the walk): version 1, the
// SPS's profile, compatibility and level bytes, 0xFF (four-byte NAL lengths), 0xE1 (one SPS),
// the SPS's 16-bit length and bytes, then the PPS count (1, or 0 when there is none) and, with
// one, its 16-bit length and bytes. Empty when there is no SPS of at least 4 bytes.
std::vector<uint8_t> buildAvcC(const uint8_t* data, size_t size, ExtradataLayout layout);

// A start-code packet as NAL units with four-byte big-endian lengths. Units too long for a
// 16 MiB packet are not expected; a packet holding no unit gives an empty result.
std::vector<uint8_t> startCodesToLengthPrefixed(const uint8_t* data, size_t size);

// A packet with three-byte NAL lengths widened to four-byte lengths. False when a length prefix
// is cut off or a length runs past the packet.
bool widenNalLengths(const uint8_t* data, size_t size, std::vector<uint8_t>* out);

}  // namespace velk::vtb
