// Embedded subtitle packets as FFmpeg hands them over, turned into cues the display can time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/st_item.h"

namespace velk {

// Display time given to a packet that carries no duration.
inline constexpr int64_t kEmbeddedDefaultDuration_ms = 3000;

// A cue of the text from pts for the duration (kEmbeddedDefaultDuration_ms when it has none).
StItem timedEmbeddedCue(std::string text, int64_t pts_ms, int64_t duration_ms);

// An SSA/ASS packet. FFmpeg's form is one event without marker and times,
// "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text": its cue runs from pts for
// the duration. A packet holding "Dialogue:" lines instead gives one cue per line, timed by
// the line. Events with too few fields, and packets that are not UTF-8, give no cue.
std::vector<StItem> cuesFromAssPacket(std::string_view data, int64_t pts_ms, int64_t duration_ms);

// A mov_text (3GPP timed text) packet: a 16-bit big-endian length, that many bytes of UTF-8
// text, then style boxes (ignored). An empty text is a cue that clears the display; text that
// is not UTF-8 shows as empty. Nothing when the length runs past the packet.
std::optional<StItem> cueFromMovTextPacket(std::string_view data, int64_t pts_ms,
                                           int64_t duration_ms);

// FFmpeg names the codec of SubStation Alpha tracks "ass" in most containers, "ssa" in old ones.
bool isSubStationAlphaCodec(std::string_view codec);

// The cues of one packet of an embedded stream of the given codec. SubStation Alpha: as
// cuesFromAssPacket, except that the cues of a packet of several "Dialogue:" lines become one,
// their texts one under the other, until the last one's end. mov_text: as cueFromMovTextPacket.
// Any other codec: the packet as text (one leading zero byte skipped) from pts for the duration;
// empty when it is not UTF-8 or the stream holds pictures.
std::vector<StItem> cuesFromEmbeddedPacket(std::string_view codec, bool pictures, std::string_view data,
                                           int64_t pts_ms, int64_t duration_ms);

// A cue's text as the subtitle label shows it: CR LF and lone CR made line feeds, and no line
// break at the end.
std::string subtitleScreenText(std::string_view cue);

// The time (ms) at which the display looks up its subtitle: the playback position plus the
// user's delay (positive: subtitles earlier). A time past the end of a medium of known length
// becomes 3 s before that end; a negative time becomes 0. A total time of 0 means the length is
// unknown and clamps nothing.
int subtitleTimeMs(double position_ms, double delay_s, double totalTime_s);

}  // namespace velk
