// Whether a host path, its symbolic links followed, stays inside a folder: the one check the
// transfer services share before they read, write, list or remove what a peer names.
#pragma once

#include <optional>
#include <string>

namespace velk::platform::fs::host {

// The absolute path with every symbolic link resolved and "." and ".." applied. A link is
// followed by what it says even when its target is missing; from the first missing (or
// unreadable) component on, the rest is taken as written. Nothing for a relative path or a loop
// of links.
std::optional<std::string> resolvedPath(const std::string& path);

// A folder path made absolute, its links resolved and its final "/" dropped: the form the folders
// that confine a service are kept in.
std::string resolvedFolder(const std::string& folder);

// Whether a resolved path is the folder (resolved, without a final "/") or lies below it.
bool liesWithin(const std::string& resolved_path, const std::string& folder);

// The resolved path when it lies within the folder; nothing when it leads out.
std::optional<std::string> resolvedInside(const std::string& path, const std::string& folder);

// Opens what the path names only when it lies within the folder: the path is resolved, the
// resolved path opened without following a final link (O_NOFOLLOW, O_NOCTTY added to flags), and
// the opened file's own path checked again, so that an entry swapped for a link meanwhile is not
// served. -1 with errno set (EACCES when it leads out). With a resolved path as its own folder it
// opens the path only while no link lies on its way.
int openInside(const std::string& path, const std::string& folder, int flags);

}  // namespace velk::platform::fs::host
