/*
 * Maps device paths to host paths under one process-wide root held in g_root behind a mutex.
 * deviceRoot() fills the root from the environment on first use unless setDeviceRoot() ran first.
 * hostPath() joins the root with a lexically normalised device path, and devicePathOf() reverses
 * this by matching the root as a whole-component prefix.
 */
#include "platform/core/device_paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace velk::platform {

namespace {

std::mutex g_mutex;  // guards g_root
std::string g_root;  // empty until first use

// The size check keeps a lone "/": "//" becomes "/" and "/a//" becomes "/a".
std::string stripTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string defaultDeviceRoot() {
  // An empty variable counts as unset, so VELK_ROOT= falls through to the XDG and HOME choices.
  if (const char* root = std::getenv("VELK_ROOT"); root && *root) return stripTrailingSlash(root);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return stripTrailingSlash(std::string(xdg) + "/velkplayer/device");
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/velkplayer/device";
}

void setDeviceRoot(std::string_view host_dir) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(host_dir), ec);
  // If absolute() fails, the text is used as given, neither made absolute nor normalised.
  std::string root = ec ? std::string(host_dir) : p.lexically_normal().string();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_root = stripTrailingSlash(root.empty() ? "/" : root);
}

std::string deviceRoot() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_root.empty()) g_root = defaultDeviceRoot();
  return g_root;
}

std::string normalizedDevicePath(std::string_view device_path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The <= lets a final segment with no trailing slash be taken. For "/a/b", i goes 0, 1, 3, and
  // the last part "b" runs to the end. Empty parts from doubled slashes and "." are skipped.
  while (i <= device_path.size()) {
    size_t slash = device_path.find('/', i);
    if (slash == std::string_view::npos) slash = device_path.size();
    std::string_view part = device_path.substr(i, slash - i);
    if (part == "..") {
      // A ".." at the top is dropped, so "/../etc" gives "/etc" and no device path leaves the
      // root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = slash + 1;
  }
  std::string out;
  for (auto part : parts) {
    out.push_back('/');
    out.append(part);
  }
  return out.empty() ? "/" : out;
}

std::string hostPath(std::string_view device_path) {
  std::string root = deviceRoot();
  std::string dev = normalizedDevicePath(device_path);
  if (root == "/") return dev;
  return dev == "/" ? root : root + dev;
}

std::optional<std::string> devicePathOf(std::string_view host_path) {
  std::string root = deviceRoot();
  std::string host = stripTrailingSlash(std::string(host_path));
  if (root == "/") return host.empty() ? std::string("/") : host;
  if (host == root) return std::string("/");
  // The check on the character after the prefix rejects siblings: with root "/r", "/r2/x" gives
  // nothing, while "/r/x" gives "/x".
  if (host.size() > root.size() && host.compare(0, root.size(), root) == 0 &&
      host[root.size()] == '/')
    return host.substr(root.size());
  return std::nullopt;
}

}  // namespace velk::platform
