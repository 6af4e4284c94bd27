// Names of folder entries: which names stand for one entry, which may be given to a new one, how
// a name is shown on one line of a listing, and how a shown name finds its entry again.
//
// Control characters (the C0 bytes and DEL) are never given to a new entry: a line break or tab in
// a name breaks the lines of listings and replies, where it can forge an entry. A name that holds
// them anyway (made by other means) is shown with "?" in their place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velk::platform::fs {

// A name that stays inside its folder: not empty, not "." or "..", no "/" and no NUL byte.
bool isPlainEntryName(std::string_view name);

// Whether the text holds a C0 control byte (0x00-0x1F) or DEL (0x7F).
bool holdsControlCharacter(std::string_view text);

// Why a name cannot be given to a new entry.
enum class NewNameFault {
  None,              // the name can be used
  NotPlain,          // not a plain entry name (see isPlainEntryName)
  ControlCharacter,  // holds a control character
};
NewNameFault newEntryNameFault(std::string_view name);
// The fault in a few plain words ("" for None), for replies to peers and logs.
const char* newEntryNameFaultText(NewNameFault fault);

// The name with each control character replaced by "?".
std::string printableEntryName(std::string_view name);
// The name as listings show it: printable, and in Unicode form C when it is valid UTF-8 (files
// named on some systems arrive decomposed).
std::string listedEntryName(std::string_view name);

// The entry of a host folder that a name names: the name itself when an entry of that name exists
// (links not followed); otherwise the one entry whose listed form equals the name's listed form,
// so that a name copied from a listing reaches a decomposed name or one holding control
// characters. Nothing when neither exists or several entries share that form. The last folder
// looked in is kept indexed while it stays unchanged, so repeated look-ups cost one scan.
std::optional<std::string> entryNamedAs(const std::string& host_folder, std::string_view name);

}  // namespace velk::platform::fs
