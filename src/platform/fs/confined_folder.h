// A folder the transfer services confine a peer to, held open, and the entries inside it reached
// through descriptors rather than through path text.
//
// A path is first checked as text (resolvedInside: symbolic links followed while they stay
// inside, refused when they lead out); then the folder it resolved to is opened beneath the held
// folder with no symbolic link followed on the way (openat2 RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS
// where the kernel has it, else a walk of O_NOFOLLOW | O_DIRECTORY opens). Acts then go through
// the *at calls on the opened descriptor, so a folder swapped for a link after the check makes
// the open fail instead of redirecting the act outside.
#pragma once

#include <optional>
#include <string>

#include "platform/fs/fd.h"

namespace velk::platform::fs::host {

// An entry held through the folder that directly contains it.
struct HeldEntry {
  Fd folder;         // O_PATH descriptor of the folder holding the entry
  std::string name;  // the entry's name in that folder (a final link is not followed)
  std::string path;  // the host path it was checked as, for logs
};

// Main-loop use or one owner per thread: the folder is opened on first use when it was missing.
class ConfinedFolder {
 public:
  // A resolved absolute folder path without a final "/" (or "/").
  explicit ConfinedFolder(std::string folder);

  const std::string& path() const { return path_; }
  // The held folder (O_PATH), -1 when it cannot be opened.
  int descriptor() const;

  // Opens what a host path names, links followed while they stay inside (the final one too);
  // O_NOCTTY and O_CLOEXEC are added to flags. -1 with errno set: EACCES when it leads out,
  // ELOOP or ENOTDIR when a folder on the way is no longer the one checked.
  int open(const std::string& host_path, int flags) const;
  // The entry a host path names, its final component not followed; links on the way to it are
  // followed while they stay inside. With make_folders the missing folders on the way are made
  // (beneath the held folder, links never followed). Nothing with errno set as for open; EACCES
  // also for the held folder itself, which is no entry of a folder held here.
  std::optional<HeldEntry> entry(const std::string& host_path, bool make_folders = false) const;

 private:
  // The part of a resolved path inside the folder ("" for the folder itself), no leading "/".
  std::string relativeOf(const std::string& resolved) const;

  std::string path_;
  mutable Fd folder_;
};

// Opens a relative path beneath an open folder without following any symbolic link or leaving it
// by "..": openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or where the kernel lacks it, a walk
// of O_NOFOLLOW | O_DIRECTORY opens. "" opens the folder itself. -1 with errno set.
int openBeneath(int folder, const std::string& relative_path, int flags);
// The walk openBeneath falls back on: one component at a time, O_NOFOLLOW | O_DIRECTORY for each
// folder, a final link refused (ELOOP) also with O_PATH.
int openBeneathByWalk(int folder, const std::string& relative_path, int flags);

// Opens the file an O_PATH descriptor holds again, with flags (through /proc/self/fd, so the
// same file whatever its path names now). -1 with errno set.
int reopenHeld(int fd, int flags);

}  // namespace velk::platform::fs::host
