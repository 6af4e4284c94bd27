// The two per-packet decode switches, put into effect on stock FFmpeg through the decoder's
// discard settings just before the packet is sent:
//  - B pictures off: H.263 family, H.261, RealVideo and VC-1 drop non-reference (B) pictures;
//    H.264 drops the packet's slices only when its first slice is a non-reference B slice, since
//    the decoder's own setting would also drop non-reference P slices; MPEG-1/2 (where the
//    setting would drop B pictures that the switch must keep) and the still-image VC-1
//    variants (where it drops every picture) are left alone. No effect while the decoder runs
//    frame threads, as a worker may already be past the packet's picture type.
//  - Deblocking off: H.264 decodes the picture as if every slice disabled its filter. The H.263
//    and RealVideo loop filters cannot be skipped in stock FFmpeg, and VC-1 reads the setting
//    only where it parses sequence and entry-point headers, where it would carry over to later
//    packets; those decoders filter as the stream asks.
#pragma once

struct AVPacket;

namespace velk {

struct DecoderHandle;

void applyPacketSwitches(DecoderHandle* h, const AVPacket* pkt, int decodebframe,
                         int deblockenabled);

}  // namespace velk
