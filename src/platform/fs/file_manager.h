// File operations on device paths ("/var/mobile/Media/a.mkv"), each mapped to the host under the
// device root where the file is touched (platform/core/device_paths.h). The functions in
// velk::platform::fs::host take host paths and do the work.
//
// Listings are sorted by byte value, so every listing of one folder has the same order. Moves and
// copies never replace an existing entry. Nothing throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/fs/fd.h"

namespace velk::platform::fs {

using FileTime = std::chrono::system_clock::time_point;

struct Attributes {
  bool is_directory = false;
  int64_t size_bytes = 0;
  FileTime modified;
};

// --- device paths ---

// Whether something exists at the path (symbolic links followed); *is_directory tells whether it
// is a folder.
bool fileExists(std::string_view device_path, bool* is_directory = nullptr);
// Attributes of what the path names (links followed); nothing when it does not exist.
std::optional<Attributes> attributesOfItem(std::string_view device_path);
// The names in a folder, sorted by byte value; empty with ec set when it cannot be listed.
std::vector<std::string> contentsOfDirectory(std::string_view device_path, std::error_code& ec);
// Creates a folder (and, with intermediates, its missing parents). With intermediates an
// existing folder counts as success.
bool createDirectory(std::string_view device_path, bool intermediates, std::error_code& ec);
// Moves an entry to a new path. See host::moveItem.
bool moveItem(std::string_view from, std::string_view to, std::error_code& ec);
// Copies an entry (a folder with everything in it) to a new path that must not exist.
bool copyItem(std::string_view from, std::string_view to, std::error_code& ec);
bool removeItem(std::string_view device_path, std::error_code& ec);
// Whole-file read; nothing with ec set when the file cannot be read or is larger than max_bytes
// (file_too_large).
std::optional<std::string> readFile(std::string_view device_path, std::error_code& ec,
                                    size_t max_bytes = SIZE_MAX);
// See host::writeFileAtomically.
bool writeFileAtomically(std::string_view device_path, std::string_view bytes, unsigned mode,
                         std::error_code& ec);
// See host::moveAside.
std::optional<std::string> moveAside(std::string_view device_path, std::error_code& ec);
// See host::removeStaleTemporaryFiles.
size_t removeStaleTemporaryFiles(std::string_view device_path);

namespace host {

bool fileExists(const std::string& path, bool* is_directory = nullptr);
std::optional<Attributes> attributesOfItem(const std::string& path);
std::vector<std::string> contentsOfDirectory(const std::string& path, std::error_code& ec);
// The same for an open folder (an O_PATH descriptor does).
std::vector<std::string> contentsOfDirectoryAt(int folder, std::error_code& ec);
bool createDirectory(const std::string& path, bool intermediates, std::error_code& ec);

// Moves `from` to `to`, which must not exist: renameat2(RENAME_NOREPLACE), so an entry that
// appears meanwhile is never replaced. A folder is never moved into itself or below itself.
// Across file systems (EXDEV) the entry is copied to a fresh hidden name beside `to`, the copy is
// flushed to disk and renamed to `to` (again without replacing), and only then is the source
// removed; a failed copy is removed and leaves the source as it was.
bool moveItem(const std::string& from, const std::string& to, std::error_code& ec);
// Copies `from` to `to` in the same way as a move across file systems, keeping the source.
bool copyItem(const std::string& from, const std::string& to, std::error_code& ec);
bool removeItem(const std::string& path, std::error_code& ec);

// The same acts on entries named within open folders (O_PATH descriptors do), so that a folder on
// the way swapped for a symbolic link after it was opened cannot redirect them. moveItemAt moves
// as moveItem does. removeItemAt removes an entry (a link as itself); a folder is emptied first,
// each folder below opened without following links and emptied through its own descriptor.
bool moveItemAt(int from_folder, const std::string& from, int to_folder, const std::string& to,
                std::error_code& ec);
bool removeItemAt(int folder, const std::string& name, std::error_code& ec);
// Opens (O_PATH) the folder at a relative path below an open folder, making each missing one; no
// symbolic link and no ".." is followed on the way. Not open, with ec set, when it cannot.
Fd openFoldersMadeAt(int folder, const std::string& relative_path, std::error_code& ec);

std::optional<std::string> readFile(const std::string& path, std::error_code& ec,
                                    size_t max_bytes = SIZE_MAX);

// Replaces a file's content as a whole: a hidden temporary file beside the target is written in
// full with the given mode (locked while it is written), flushed (fsync), renamed over the
// target, and the folder is flushed.
// On any failure the temporary file is removed and the old file stays as it was.
bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode,
                         std::error_code& ec);

// Removes the temporary files that writeFileAtomically left beside `path` when its process was
// killed mid-write (".<name>.tmp-" and six characters): only regular files of that pattern whose
// writer no longer holds them locked. Answers how many it removed.
size_t removeStaleTemporaryFiles(const std::string& path);

// Removes a regular file (never a link) that no writer holds locked (flock, as the writers of
// temporary files do until they rename them): true when it was removed. removeStaleTemporaryFiles
// removes each file through it.
bool removeUnlockedFile(const std::string& path);

// Renames a file that cannot be read to ".<name>.corrupt-<UTC time>[-n]" beside it (hidden, never
// replacing anything), so that the next write does not overwrite it. Answers the new path.
std::optional<std::string> moveAside(const std::string& path, std::error_code& ec);

}  // namespace host

}  // namespace velk::platform::fs
