/*
 * Wraps a held folder to list, resolve and remove its direct entries without acting outside it.
 * names drops links that lead out; pathForName and remove map a requested name to a real entry
 * with platform::fs::entryNamedAs and check with resolvedInside that it stays within the folder;
 * remove then acts through the held descriptor rather than the path.
 */
#include "network/served_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"

namespace velk {

namespace host = platform::fs::host;

ServedFolder::ServedFolder(const std::string& host_folder) : folder_(host::resolvedFolder(host_folder)) {}

std::vector<std::string> ServedFolder::names(std::error_code& ec) const {
  std::vector<std::string> names = host::contentsOfDirectory(folder(), ec);
  // Only symbolic links are tested: an entry lstat cannot read stays listed, and a link whose
  // target does not resolve inside the folder is dropped.
  names.erase(std::remove_if(names.begin(), names.end(),
                             [this](const std::string& name) {
                               const std::string path = folder() + "/" + name;
                               struct stat st {};
                               return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
                                      !host::resolvedInside(path, folder());
                             }),
              names.end());
  return names;
}

std::string ServedFolder::pathForName(const std::string& name) const {
  auto entry = platform::fs::entryNamedAs(folder(), name);
  // A plain name with no entry yet still gets its path inside the folder; any other unmatched name
  // gets the empty string.
  if (!entry) return platform::fs::isPlainEntryName(name) ? folder() + "/" + name : std::string();
  return host::resolvedInside(folder() + "/" + *entry, folder()).value_or(std::string());
}

bool ServedFolder::remove(const std::string& name, std::error_code& ec) const {
  auto entry = platform::fs::entryNamedAs(folder(), name);
  if (!entry) {
    ec = platform::fs::isPlainEntryName(name) ? std::make_error_code(std::errc::no_such_file_or_directory)
                                              : std::make_error_code(std::errc::permission_denied);
    return false;
  }
  const std::string path = folder() + "/" + *entry;
  if (!host::resolvedInside(path, folder())) {
    ec = std::make_error_code(std::errc::permission_denied);
    return false;
  }
  // Through the held folder: an entry swapped for a link meanwhile goes as the link.
  auto held = folder_.entry(path);
  if (!held) {
    ec = std::error_code(errno, std::generic_category());
    return false;
  }
  return host::removeItemAt(held->folder.get(), held->name, ec);
}

}  // namespace velk
