// Names of folder entries: which names stand for one entry, which may be given to a new one, how
// a name is shown on one line of a listing, and how a shown name finds its entry again.
//
// Control characters (the C0 and C1 controls, DEL, the line and paragraph separators, and the
// direction overrides and isolates) are never given to a new entry: a line break or tab in a name
// breaks the lines of listings and replies, where it can forge an entry, and a direction override
// shows the name's text reordered, disguising its extension. Nor is a name that is not UTF-8. A
// name that holds them anyway (made by other means) is shown with "?" in place of each such
// character and of each byte sequence that is not UTF-8, so that every shown name is UTF-8 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::platform::fs {

// A name that stays inside its folder: not empty, not "." or "..", no "/" and no NUL byte.
bool isPlainEntryName(std::string_view name);

// Whether the text holds a control character: C0 (U+0000-U+001F), DEL, C1 (U+0080-U+009F), U+2028,
// U+2029, a direction override or embedding (U+202A-U+202E) or isolate (U+2066-U+2069). Bytes
// that are not UTF-8 do not count.
bool holdsControlCharacter(std::string_view text);

// Why a name cannot be given to a new entry.
enum class NewNameFault {
  None,              // the name can be used
  NotPlain,          // not a plain entry name (see isPlainEntryName)
  ControlCharacter,  // holds a control character (see holdsControlCharacter)
  NotUTF8,           // is not valid UTF-8
};
NewNameFault newEntryNameFault(std::string_view name);
// The fault of the text's characters alone (ControlCharacter, NotUTF8 or None), for a path whose
// components become names.
NewNameFault characterFault(std::string_view text);
// The fault in a few plain words ("" for None), for replies to peers and logs.
const char* newEntryNameFaultText(NewNameFault fault);

// The name with "?" in place of each control character and of each byte sequence that is not
// UTF-8 (the longest ill-formed piece counting once): always UTF-8 on one line.
std::string printableEntryName(std::string_view name);
// The name as listings show it: printable, and in Unicode form C (files named on some systems
// arrive decomposed).
std::string listedEntryName(std::string_view name);

// The entry of a host folder that a name names: the name itself when an entry of that name exists
// (links not followed); otherwise the one entry whose listed form equals the name's listed form,
// so that a name copied from a listing reaches a decomposed name or one holding control
// characters. Nothing when neither exists or several entries share that form. The last folder
// looked in is kept indexed while it stays unchanged, so repeated look-ups cost one scan.
std::optional<std::string> entryNamedAs(const std::string& host_folder, std::string_view name);

}  // namespace velk::platform::fs
