/*
 * Maps device paths, as a client names them, to host paths below one resolved host folder and
 * checks that they stay there. resolve first checks that the path fits the file system and swaps
 * each component missing as written for the entry listed under that name. It then checks the fit
 * again and resolves links against the root.
 */
#include "network/ftp_root.h"

#include "network/ftp_command_line.h"
#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"

namespace velk {

namespace host = platform::fs::host;

// host_ is declared before folder_, so it is already set when folder_ is made from it.
FTPRoot::FTPRoot(const std::string& host_folder) : host_(host::resolvedFolder(host_folder)), folder_(host_) {}

bool FTPRoot::fitsFileSystem(const std::string& device_path) const {
  return ftpPathFitsFileSystem(device_path, host_ == "/" ? 0 : host_.size());
}

std::string FTPRoot::hostPathOf(const std::string& device_path) const {
  if (host_ == "/") return device_path;
  // Root "/private/var" and "/a" give "/private/var/a"; "/" gives the root itself with no trailing
  // slash.
  return device_path == "/" ? host_ : host_ + device_path;
}

std::string FTPRoot::foundDevicePath(const std::string& device_path) const {
  std::string found;  // "" stands for "/"
  size_t start = 1;
  while (start < device_path.size()) {
    size_t slash = device_path.find('/', start);
    if (slash == std::string::npos) slash = device_path.size();
    const std::string component = device_path.substr(start, slash - start);
    auto entry = platform::fs::entryNamedAs(hostPathOf(found.empty() ? "/" : found), component);
    // The rest is kept as written from the slash before this component: with no "x" found,
    // "/Media/x/y" gives the found form of "/Media" plus "/x/y".
    if (!entry) return found + device_path.substr(start - 1);
    found += "/" + *entry;
    start = slash + 1;
  }
  return found.empty() ? std::string("/") : found;
}

std::optional<FTPPath> FTPRoot::resolve(const std::string& device_path, bool resolve_links) const {
  if (device_path.empty() || device_path.front() != '/' || !fitsFileSystem(device_path)) return std::nullopt;
  const std::string device = foundDevicePath(device_path);
  // Checked again because a found name can differ in length from the one written.
  if (!fitsFileSystem(device)) return std::nullopt;
  const std::string formed = hostPathOf(device);
  auto resolved = host::resolvedInside(formed, host_);
  if (!resolved) return std::nullopt;
  if (!resolve_links) return FTPPath{device, formed};
  std::string inside = host_ == "/" ? *resolved : resolved->substr(host_.size());  // its device form
  // A resolved path equal to the root leaves an empty remainder, which stands for "/".
  if (inside.empty()) inside = "/";
  return FTPPath{inside, *resolved};
}

}  // namespace velk
