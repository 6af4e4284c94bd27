// Which addresses handed over by peers (UPnP items, catalogue links, stored favourite streams) may
// be opened: only those of the network protocols the players read, so that a peer can never make
// the app open a local file ("file:", FFmpeg's "concat:", "subfile:" and the like).
#pragma once

#include <array>
#include <string_view>

namespace velk {

// The schemes accepted, in lower case (HLS comes over http or https).
inline constexpr std::array<std::string_view, 8> kNetworkStreamSchemes = {
    "http", "https", "rtsp", "rtsps", "rtmp", "rtmps", "mmsh", "mmst"};

// True for "<scheme>://<host>..." with a scheme of kNetworkStreamSchemes (any case) and a host,
// and no control character or blank anywhere in the address.
bool isNetworkStreamAddress(std::string_view address);

}  // namespace velk
