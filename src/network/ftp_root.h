// The host folder that stands for the FTP service's "/" (the device root), and the check that
// keeps every path a client names inside it: ".." above "/" is refused when the path is formed
// (ftpDevicePath), and symbolic links are followed here and refused when they lead out. A path the
// host file system could never hold is refused before any file system call.
//
// A name is used as formed when an entry of that name exists; otherwise it names the one entry
// of its folder that the listing shows under that name (composed, control characters as "?"), so
// that every name a listing shows can be used in a command.
#pragma once

#include <optional>
#include <string>

#include "platform/fs/confined_folder.h"

namespace velk {

struct FTPPath {
  std::string device;  // the path as the client sees it ("/var/mobile/Media/a.mp4")
  std::string host;    // the file touched
};

class FTPRoot {
 public:
  // The folder is made absolute and its symbolic links resolved once.
  explicit FTPRoot(const std::string& host_folder);

  const std::string& hostFolder() const { return host_; }
  // The root folder held open: commands act on the entries it holds (see ConfinedFolder), never
  // on path text, so a folder swapped for a link after resolve() checked it is not followed.
  const platform::fs::host::ConfinedFolder& folder() const { return folder_; }

  // The host path of a normalised device path, and whether what it names (links followed, a
  // missing tail allowed) lies inside the root. Each component missing as formed is replaced by
  // the entry listed under its name (see above). With resolve_links the answer names the resolved
  // place (device path included); otherwise the path as formed. Nothing when it leads out or does
  // not fit the file system.
  std::optional<FTPPath> resolve(const std::string& device_path, bool resolve_links) const;
  // Whether the device path's host form fits the file system's limits (ftpPathFitsFileSystem).
  bool fitsFileSystem(const std::string& device_path) const;

 private:
  // The device path with each component that is missing as formed replaced by the entry listed
  // under that name, up to the first component that has none.
  std::string foundDevicePath(const std::string& device_path) const;
  std::string hostPathOf(const std::string& device_path) const;

  std::string host_;
  platform::fs::host::ConfinedFolder folder_;
};

}  // namespace velk
