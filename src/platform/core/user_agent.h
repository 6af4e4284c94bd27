// The User-Agent of every request made for a medium: the engine's network opens, the system
// player's source and the stream link check ask as one client, so a server that answers by agent
// answers the check as it answered the player.
#pragma once

namespace velk::platform {

inline constexpr const char* kMediaUserAgent = "VelkPlayer/1.0 (Linux)";

}  // namespace velk::platform
