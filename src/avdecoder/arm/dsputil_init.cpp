// Installs the edge emulation for 8-bit streams.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include "avdecoder/arm/edge_emu.h"

namespace velk {

void ff_dsputil_init_neon(EdgeEmuTable* table, const AVCodecContext* avctx) {
  if (!table || !avctx) return;
  if (avctx->bits_per_raw_sample <= 8) table->emulated_edge_mc = ff_emulated_edge_mc_neon;
}

}  // namespace velk
