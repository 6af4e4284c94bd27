// The H.264 facts the hardware decoder path needs: the reference-frame count of the stream's
// sequence parameter sets and a copy of its avcC extradata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velk::h264 {

// The fields of a sequence parameter set up to its reference-frame count, and those that
// picture order counts and slice headers need.
struct SpsRefs {
  int profile_idc = 0;
  int level_idc = 0;
  int max_num_ref_frames = 0;
  int sps_id = 0;
  bool separate_colour_plane = false;
  int log2_max_frame_num = 4;
  int poc_type = 0;
  int log2_max_poc_lsb = 4;
  // Read after the reference-frame count; false when the SPS ends before them.
  bool frame_fields_read = false;
  bool frame_mbs_only = false;
};

// Parses one SPS NAL unit (starting with its header byte, emulation-prevention bytes still in
// place). Empty when it is not an SPS, is cut short or holds values out of range (more than 16
// reference frames included).
std::optional<SpsRefs> parseSps(const uint8_t* nal, size_t size);

// The reference-frame count after seeing `sps`: Main profile at level 3.2 with 5 or more
// reference frames gives -1, otherwise the SPS's count.
int refFramesAfter(const SpsRefs& sps);

// Walks codec extradata, avcC (first byte 1) or Annex B (start codes), and applies every SPS
// it holds in order to `value`: an accepted SPS sets it, a rejected one leaves it.
int refFramesFromExtradata(const uint8_t* data, size_t size, int value);

// Whether extradata is an avcC record (AVCDecoderConfigurationRecord).
bool isAvcC(const uint8_t* data, size_t size);

}  // namespace velk::h264
