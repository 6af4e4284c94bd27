#include "network/served_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"

namespace velk {

namespace host = platform::fs::host;

ServedFolder::ServedFolder(const std::string& host_folder) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(host_folder, ec).lexically_normal().string();
  folder_ = host::resolvedPath(absolute).value_or(absolute);
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::vector<std::string> ServedFolder::names(std::error_code& ec) const {
  std::vector<std::string> names = host::contentsOfDirectory(folder_, ec);
  names.erase(std::remove_if(names.begin(), names.end(),
                             [this](const std::string& name) {
                               const std::string path = folder_ + "/" + name;
                               struct stat st {};
                               return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
                                      !host::resolvedInside(path, folder_);
                             }),
              names.end());
  return names;
}

std::string ServedFolder::pathForName(const std::string& name) const {
  auto entry = platform::fs::entryNamedAs(folder_, name);
  if (!entry) return platform::fs::isPlainEntryName(name) ? folder_ + "/" + name : std::string();
  return host::resolvedInside(folder_ + "/" + *entry, folder_).value_or(std::string());
}

bool ServedFolder::remove(const std::string& name, std::error_code& ec) const {
  auto entry = platform::fs::entryNamedAs(folder_, name);
  if (!entry) {
    ec = platform::fs::isPlainEntryName(name) ? std::make_error_code(std::errc::no_such_file_or_directory)
                                              : std::make_error_code(std::errc::permission_denied);
    return false;
  }
  const std::string path = folder_ + "/" + *entry;
  if (!host::resolvedInside(path, folder_)) {
    ec = std::make_error_code(std::errc::permission_denied);
    return false;
  }
  return host::removeItem(path, ec);
}

}  // namespace velk
