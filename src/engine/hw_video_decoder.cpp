// The process-wide registration of the hardware decode path.
#include "engine/hw_video_decoder.h"

#include <atomic>

namespace velk {

namespace {
std::atomic<HwVideoDecoder*> g_hw_decoder{nullptr};
}

HwVideoDecoder* hwVideoDecoder() { return g_hw_decoder.load(std::memory_order_acquire); }
void setHwVideoDecoder(HwVideoDecoder* decoder) { g_hw_decoder.store(decoder, std::memory_order_release); }

}  // namespace velk
