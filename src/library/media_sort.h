// The four orders of the media library's list. Equal entries keep their listing order.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class MediaItem;

enum class SortType { Name = 0, Size = 1, Extension = 2, Date = 3 };

// Sorts by the "sort" setting: 0 by name, ignoring case; 1 by size (folders count 0); 2 by the
// extension of the name, ignoring case; 3 by modification date, oldest first; any other value
// keeps the order.
void sortMediaItems(std::vector<std::shared_ptr<MediaItem>>& items, int sort);

// The text compared when case is ignored: Unicode case folding of UTF-8 text; bytes that are not
// valid UTF-8 stay as they are.
std::string caseFoldKey(std::string_view text);
// The text after the last "." of a name; empty when there is none.
std::string nameExtension(std::string_view name);

}  // namespace velk
