// Motion-compensation avg members filtered in both directions, one per rounding control (the
// dispatch on the rounding control is in vc1dsp_arm_append.cpp).
#include "avdecoder/arm/vc1_mc_neon.h"
#include "avdecoder/arm/vc1dsp.h"

namespace velk {

VELK_VC1_TWO_DIRECTION_PAIRS(avg, Avg)

}  // namespace velk
