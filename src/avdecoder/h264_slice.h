// The start of an H.264 slice header: enough to tell a non-reference B slice, which the
// B-picture switch leaves out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velk::h264 {

struct SliceStart {
  int nal_ref_idc = 0;  // 0: no picture refers to this one
  int slice_type = 0;   // 0 P, 1 B, 2 I, 3 SP, 4 SI (the header's value modulo 5)
};

// Reads a coded slice NAL unit (type 1 or 5, header byte included). Empty for other units and
// for a header cut short or out of range.
std::optional<SliceStart> parseSliceStart(const uint8_t* nal, size_t size);

// The first coded slice of a video packet: length-prefixed NAL units when nal_length_size is 1,
// 2 or 4, a start-code stream when it is 0. Empty when the packet holds no readable slice (a
// length running past the packet ends the search).
std::optional<SliceStart> firstSliceOfPacket(const uint8_t* data, size_t size,
                                             int nal_length_size);

// Whether the packet's first slice is a B slice that no picture refers to.
bool packetIsNonReferenceB(const uint8_t* data, size_t size, int nal_length_size);

}  // namespace velk::h264
