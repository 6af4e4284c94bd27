// The folder listing the FTP service sends for LIST and NLST, in the ls -l form:
//   "total N" CR LF, then one line per entry ending in LF alone:
//   "drwxr-xr-x     3         mobile       mobile       4096 Mar 05 14:07 name"
// Names beginning with "." are left out; names are in byte order, normalised to Unicode form C,
// with "?" in place of each control character and each byte sequence that is not UTF-8, so that no
// name breaks its line or shows reordered and the listing is UTF-8.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/fs/confined_folder.h"

namespace velk {

struct FTPListingEntry {
  std::string name;
  bool is_directory = false;
  unsigned mode = 0;     // permission bits
  int link_count = 1;    // entries directly inside a folder (at least 1)
  std::string owner;
  std::string group;
  uint64_t size_bytes = 0;
  std::time_t modified = 0;
};

// One line without its LF; the time in the local time zone with English month names.
std::string ftpListingLine(const FTPListingEntry& entry);

// The whole listing of an open folder (host_folder is its checked host path); nothing when it
// cannot be read. Entries are described through the folder's descriptor, so a folder swapped
// meanwhile is not described. A symbolic link that leads to a place inside the root (resolved) is
// described by what it leads to, opened beneath the root, or by itself when that is missing; one
// that leads out of it is left out, so that nothing outside the root shows.
std::optional<std::string> ftpListing(int folder, const std::string& host_folder,
                                      const platform::fs::host::ConfinedFolder& root);

}  // namespace velk
