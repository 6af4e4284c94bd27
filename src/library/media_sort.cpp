/*
 * Sorts the library's list by a key computed once per entry instead of comparing records directly.
 * A vector of keys parallel to the items is built, a vector of indexes is stable-sorted by those
 * keys, and the items are then moved into that order. Name and extension keys come from
 * caseFoldKey, which lowercases pure ASCII text itself and calls ICU case folding only for text
 * holding other bytes.
 */
#include "library/media_sort.h"

#include <algorithm>
#include <numeric>
#include <unicode/ucasemap.h>

#include "library/media_item.h"

namespace velk {

namespace {

// keys must have as many entries as items, in the same order; every pointer is moved out of items
// into sorted, and items is then replaced as a whole.
template <typename Key>
void sortByKey(std::vector<std::shared_ptr<MediaItem>>& items, const std::vector<Key>& keys) {
  std::vector<size_t> order(items.size());
  // order starts as 0, 1, 2, … and ends holding listing indexes in sort order: keys {3, 1, 3} give
  // {1, 0, 2}.
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so that equal entries stay in listing order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<std::shared_ptr<MediaItem>> sorted;
  sorted.reserve(items.size());
  for (size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace

std::string caseFoldKey(std::string_view text) {
  // For pure ASCII, lowercasing A to Z alone gives the same result as Unicode folding, so ICU is
  // not needed.
  bool ascii = std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  // A case map with no locale gives locale-independent default folding.
  UCaseMap* map = ucasemap_open(nullptr, U_FOLD_CASE_DEFAULT, &status);
  // If ICU cannot open a map, the text is compared unfolded.
  if (U_FAILURE(status)) return std::string(text);
  // Folding can lengthen UTF-8 text, so the first try allows three times the size plus four bytes;
  // on overflow, n reports the length needed and the call is repeated with exactly that size.
  std::string out(text.size() * 3 + 4, '\0');
  int32_t n = ucasemap_utf8FoldCase(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), '\0');
    status = U_ZERO_ERROR;
    n = ucasemap_utf8FoldCase(map, out.data(), n, text.data(), static_cast<int32_t>(text.size()),
                              &status);
  }
  ucasemap_close(map);
  // The map is closed before this check, so any remaining failure returns the unfolded text
  // without leaking it.
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string nameExtension(std::string_view name) {
  // Uses the last dot: "a.b.mkv" gives "mkv", ".hidden" gives "hidden", "movie." gives "" and
  // "notes" gives "".
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

void sortMediaItems(std::vector<std::shared_ptr<MediaItem>>& items, int sort) {
  switch (sort) {
    case static_cast<int>(SortType::Name): {
      std::vector<std::string> keys;
      keys.reserve(items.size());
      for (const auto& item : items) keys.push_back(caseFoldKey(item->itemName()));
      sortByKey(items, keys);
      return;
    }
    case static_cast<int>(SortType::Size): {
      std::vector<int> keys;
      keys.reserve(items.size());
      // Folders get 0, so they come before every file with a positive size and keep their listing
      // order among themselves.
      for (const auto& item : items)
        keys.push_back(item->spItem() == MediaItem::kFolder ? 0 : item->fileSize());
      sortByKey(items, keys);
      return;
    }
    case static_cast<int>(SortType::Extension): {
      std::vector<std::string> keys;
      keys.reserve(items.size());
      for (const auto& item : items) keys.push_back(caseFoldKey(nameExtension(item->itemName())));
      sortByKey(items, keys);
      return;
    }
    case static_cast<int>(SortType::Date): {
      std::vector<MediaItem::Date> keys;
      keys.reserve(items.size());
      // Time points compare chronologically, so the earliest modification comes first.
      for (const auto& item : items) keys.push_back(item->modifiedDate());
      sortByKey(items, keys);
      return;
    }
    default:
      return;  // listing order
  }
}

}  // namespace velk
