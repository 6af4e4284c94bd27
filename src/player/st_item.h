// One timed subtitle cue.
#pragma once

#include <cstdint>
#include <string>

namespace velk {

struct StItem {
  int64_t startStamp = 0;  // ms
  int64_t endStamp = 0;    // ms
  std::string subTitle;    // UTF-8, a CR LF after each line
};

}  // namespace velk
