#include "network/ftp_root.h"

#include <filesystem>
#include <system_error>

#include "network/ftp_command_line.h"

namespace velk {

namespace fs = std::filesystem;

FTPRoot::FTPRoot(const std::string& host_folder) {
  std::error_code ec;
  fs::path path = fs::weakly_canonical(fs::absolute(host_folder, ec), ec);
  host_ = ec ? fs::absolute(host_folder, ec).lexically_normal().string() : path.string();
  while (host_.size() > 1 && host_.back() == '/') host_.pop_back();
}

bool FTPRoot::fitsFileSystem(const std::string& device_path) const {
  return ftpPathFitsFileSystem(device_path, host_ == "/" ? 0 : host_.size());
}

std::optional<FTPPath> FTPRoot::resolve(const std::string& device_path, bool resolve_links) const {
  if (device_path.empty() || device_path.front() != '/' || !fitsFileSystem(device_path)) return std::nullopt;
  const std::string formed = host_ == "/" ? device_path : (device_path == "/" ? host_ : host_ + device_path);
  std::error_code ec;
  std::string resolved = fs::weakly_canonical(formed, ec).string();
  if (ec) return std::nullopt;
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  std::string inside;  // the resolved path's device form
  if (host_ == "/") {
    inside = resolved;
  } else if (resolved == host_) {
    inside = "/";
  } else if (resolved.size() > host_.size() && resolved.compare(0, host_.size(), host_) == 0 &&
             resolved[host_.size()] == '/') {
    inside = resolved.substr(host_.size());
  } else {
    return std::nullopt;
  }
  if (resolve_links) return FTPPath{inside, resolved};
  return FTPPath{device_path, formed};
}

}  // namespace velk
