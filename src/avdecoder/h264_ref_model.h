// A model of the H.264 decoder's short-term reference pictures, kept beside FFmpeg's decoder
// from the parameter sets and slice headers, that tells which picture is the first of reference
// list 1 of each B slice: the default list (the nearest later picture in output order, with the
// swap for lists equal to list 0) changed by the slice's first list-1 modification.
//
// It covers frame-coded streams with picture order count type 0 (the only type that allows B
// pictures out of output order) whose references leave by the sliding window. A stream with
// field pictures, another order-count type, slice groups or long-term references in a list-1
// modification turns the model off: it then names no picture. Memory-management commands are
// not read; the sliding window stands in for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "avdecoder/h264_nal.h"
#include "avdecoder/h264_values.h"

namespace velk {

struct TrackedPicture;

namespace h264 {

struct PpsFields {
  int sps_id = 0;
  bool bottom_field_pic_order_in_frame_present = false;
  bool redundant_pic_cnt_present = false;
  bool slice_groups = false;
};

std::optional<std::pair<int, PpsFields>> parsePps(const uint8_t* nal, size_t size);

class RefListModel {
 public:
  // Parameter sets from the decoder's extradata (avcC or start codes).
  void loadExtradata(const uint8_t* data, size_t size);
  // Reads one packet's NAL units before the decoder gets them.
  void beforeDecode(const std::vector<NalUnit>& units);
  // After the decoder took the packet: `picture` is the picture it allocated for it (null when
  // it decoded none, for example a slice left out by the B-picture switch).
  void afterDecode(std::shared_ptr<TrackedPicture> picture);
  // List 1's first picture of the latest B slice decoded since the last reset.
  std::shared_ptr<TrackedPicture> latestList1First() const { return latest_list1_first_; }
  void reset();
  bool enabled() const { return enabled_; }

 private:
  struct RefPicture {
    int frame_num = 0;
    int poc = 0;
    std::shared_ptr<TrackedPicture> picture;
  };
  struct Pending {  // the picture of the packet being decoded
    bool valid = false;
    bool reference = false;
    bool idr = false;
    int frame_num = 0;
    int poc = 0;
    int poc_msb = 0;
    int poc_lsb = 0;
    int max_refs = 1;
    int max_frame_num = 16;
    bool has_b = false;
    std::shared_ptr<TrackedPicture> list1_first;  // of its last B slice
  };

  void readSlice(const NalUnit& unit);
  std::shared_ptr<TrackedPicture> list1First(const Pending& pic, int first_op_idc,
                                             int first_op_value) const;

  bool enabled_ = true;
  std::map<int, SpsRefs> sps_;
  std::map<int, PpsFields> pps_;
  std::vector<RefPicture> refs_;  // decode order, oldest first
  int prev_poc_msb_ = 0;
  int prev_poc_lsb_ = 0;
  Pending pending_;
  std::shared_ptr<TrackedPicture> latest_list1_first_;
};

}  // namespace h264
}  // namespace velk
