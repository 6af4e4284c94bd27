// Motion-compensation avg members filtered in at most one direction.
#include "avdecoder/arm/vc1_mc_neon.h"
#include "avdecoder/arm/vc1dsp.h"

namespace velk {

VELK_VC1_ONE_DIRECTION(avg, Avg)

}  // namespace velk
