#include "platform/fs/entry_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace velk::platform::fs {

namespace {

// Characters a name never shows as they are: the C0 and C1 controls and DEL, the line and
// paragraph separators (line breaks), and the direction overrides and isolates, which reorder the
// text around them (so that "rlo-\u202egpm.exe" would show as "rlo-exe.mpg").
bool hidesText(UChar32 c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

// What one step through a name found.
enum class Piece {
  Shown,   // a character shown as it is
  Hiding,  // a character of hidesText
  Broken,  // a byte sequence that is not UTF-8
};

// Calls visit(piece, bytes) for each character of the text, and for each ill-formed UTF-8
// sequence (the longest piece of one), in order; stops early when visit returns false.
template <typename Visit>
void walkCharacters(std::string_view text, Visit visit) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    const Piece piece = c < 0 ? Piece::Broken : hidesText(c) ? Piece::Hiding : Piece::Shown;
    if (!visit(piece, text.substr(start, i - start))) return;
  }
}

// The name in Unicode form C; a name that is not valid UTF-8 stays as its bytes.
std::string composed(std::string_view name) {
  if (name.size() > size_t(INT32_MAX)) return std::string(name);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(name);
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
  std::string round_trip;
  text.toUTF8String(round_trip);
  if (round_trip != name) return std::string(name);  // invalid bytes were replaced
  if (nfc->isNormalized(text, status) && U_SUCCESS(status)) return std::string(name);
  status = U_ZERO_ERROR;
  icu::UnicodeString normalized = nfc->normalize(text, status);
  if (U_FAILURE(status)) return std::string(name);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

}  // namespace

bool isPlainEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool holdsControlCharacter(std::string_view text) {
  bool found = false;
  walkCharacters(text, [&](Piece piece, std::string_view) {
    found = piece == Piece::Hiding;
    return !found;
  });
  return found;
}

NewNameFault characterFault(std::string_view text) {
  NewNameFault fault = NewNameFault::None;
  walkCharacters(text, [&](Piece piece, std::string_view) {
    if (piece == Piece::Broken) fault = NewNameFault::NotUTF8;
    if (piece == Piece::Hiding && fault == NewNameFault::None) fault = NewNameFault::ControlCharacter;
    return fault != NewNameFault::NotUTF8;
  });
  return fault;
}

NewNameFault newEntryNameFault(std::string_view name) {
  return isPlainEntryName(name) ? characterFault(name) : NewNameFault::NotPlain;
}

const char* newEntryNameFaultText(NewNameFault fault) {
  switch (fault) {
    case NewNameFault::None:
      return "";
    case NewNameFault::NotPlain:
      return "a name must not be empty, one or two dots alone, nor hold \"/\"";
    case NewNameFault::ControlCharacter:
      return "a name must not hold line breaks, tabs or other control characters";
    case NewNameFault::NotUTF8:
      return "a name must be UTF-8 text";
  }
  return "";
}

std::string printableEntryName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  walkCharacters(name, [&](Piece piece, std::string_view bytes) {
    if (piece == Piece::Shown)
      out.append(bytes);
    else
      out.push_back('?');
    return true;
  });
  return out;
}

std::string listedEntryName(std::string_view name) { return composed(printableEntryName(name)); }

namespace {

// The entries of the folder looked in last, by listed form (nothing for a form two entries
// share), so that a peer repeating look-ups in a large folder costs one scan, not one each. It
// stands while the folder is the same and unchanged; a folder changed within the last
// kSettledFolderAge is scanned anew each time, since file times are coarse and two changes in
// one tick leave the same time.
struct FolderIndex {
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  std::unordered_map<std::string, std::optional<std::string>> by_listed_name;
};
constexpr auto kSettledFolderAge = std::chrono::seconds(2);

std::mutex index_mutex;
FolderIndex index_of_last_folder;  // guarded by index_mutex

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool settled(const timespec& modified) {
  const auto when = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(modified.tv_sec) + std::chrono::nanoseconds(modified.tv_nsec)));
  return std::chrono::system_clock::now() - when > kSettledFolderAge;
}

std::optional<FolderIndex> scanFolder(const std::string& folder, const struct stat& st) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  FolderIndex index{folder, st.st_dev, st.st_ino, st.st_mtim, {}};
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    auto [it, added] = index.by_listed_name.try_emplace(listedEntryName(name), std::string(name));
    if (!added) it->second.reset();  // two entries look alike: neither is picked
  }
  return index;
}

}  // namespace

std::optional<std::string> entryNamedAs(const std::string& host_folder, std::string_view name) {
  if (!isPlainEntryName(name)) return std::nullopt;
  const std::string wanted(name);
  struct stat st {};
  if (::lstat((host_folder + "/" + wanted).c_str(), &st) == 0) return wanted;
  if (::stat(host_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  const std::string key = listedEntryName(name);
  std::lock_guard<std::mutex> lock(index_mutex);
  FolderIndex& index = index_of_last_folder;
  if (index.folder != host_folder || index.device != st.st_dev || index.inode != st.st_ino ||
      !sameTime(index.modified, st.st_mtim) || !settled(st.st_mtim)) {
    auto scanned = scanFolder(host_folder, st);
    if (!scanned) return std::nullopt;
    index = std::move(*scanned);
  }
  auto it = index.by_listed_name.find(key);
  return it == index.by_listed_name.end() ? std::nullopt : it->second;
}

}  // namespace velk::platform::fs
