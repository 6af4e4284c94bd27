// The XML property-list reader behind plist::parse.
//
// A reader of our own rather than libplist's: libplist frees its trees recursively (also while
// parsing, when a duplicate key replaces a value, and when a parse fails half way), so a file
// nested a few hundred thousand levels deep overflowed the stack whatever guard ran on the text
// before it. This reader refuses nesting beyond max_depth as it meets it, on the structure it
// actually builds (comments, CDATA and processing instructions cannot hide levels from it).
//
// String and key contents are taken byte for byte apart from entity references and CDATA
// sections, the way libplist's writer produces them: control bytes and invalid UTF-8 stay as
// they are; a NUL byte (raw or as a character reference) makes the file unreadable.
#pragma once

#include <optional>
#include <string_view>

#include "platform/plist/plist.h"

namespace velk::platform::plist {

std::optional<Value> readXmlPlist(std::string_view bytes, int max_depth);

}  // namespace velk::platform::plist
