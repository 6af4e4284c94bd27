/*
 * Resolves an absolute host path one component at a time and tells whether the result stays inside
 * a folder. resolvedPath keeps a stack of pending components and applies "." and "..". It follows
 * each link with lstat and readlink, pushing the link's text back onto the stack. liesWithin
 * compares resolved strings by prefix. openInside resolves, opens, then reads the kernel's own
 * path of the open descriptor and checks it against the folder again.
 */
#include "platform/fs/confined_paths.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <string_view>
#include <vector>

namespace velk::platform::fs::host {

namespace {

// Links followed in one resolution before it counts as a loop (as the kernel's limit).
constexpr int kMaxLinkHops = 40;

// Pushes the components of a path onto the stack so that the first is popped first.
void pushComponents(std::vector<std::string>& stack, std::string_view path) {
  // Empty pieces from a leading, trailing or doubled "/" are skipped; "a//b/" gives a, b.
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) components.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  // Pushed in reverse so back() is the first component: stack gets b, a and pops a first.
  stack.insert(stack.end(), components.rbegin(), components.rend());
}

std::string parentOf(const std::string& resolved) {
  const size_t slash = resolved.rfind('/');
  // "/a" gives "", which stands for the root; "" also gives "", so ".." at the root stays there.
  return slash == std::string::npos ? std::string() : resolved.substr(0, slash);
}

}  // namespace

std::optional<std::string> resolvedPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string> pending;
  pushComponents(pending, path);
  std::string out;  // "" stands for "/"
  bool missing = false;
  int hops = 0;
  while (!pending.empty()) {
    const std::string component = std::move(pending.back());
    pending.pop_back();
    if (component == ".") continue;
    if (component == "..") {
      out = parentOf(out);
      continue;
    }
    std::string next = out + "/" + component;
    struct stat st {};
    // After the first failing lstat no more lookups are made; every later component is appended as
    // written.
    if (!missing && ::lstat(next.c_str(), &st) != 0) missing = true;
    if (!missing && S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinkHops) return std::nullopt;
      // st_size 0 falls back to PATH_MAX; the extra byte lets a target longer than expected show
      // as n equal to the buffer size.
      std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
      if (n <= 0 || size_t(n) >= target.size()) return std::nullopt;
      const std::string_view text(target.data(), size_t(n));
      // An absolute target restarts from the root; a relative one resolves against the link's own
      // folder, since out does not yet hold the link.
      if (text.front() == '/') out.clear();
      pushComponents(pending, text);
      continue;
    }
    out = std::move(next);
  }
  return out.empty() ? std::string("/") : out;
}

std::string resolvedFolder(const std::string& folder) {
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(folder, ec).lexically_normal().string();
  std::string resolved = resolvedPath(absolute).value_or(absolute);
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

bool liesWithin(const std::string& resolved_path, const std::string& folder) {
  if (folder == "/" || resolved_path == folder) return true;
  return resolved_path.size() > folder.size() &&
         resolved_path.compare(0, folder.size(), folder) == 0 && resolved_path[folder.size()] == '/';
}

std::optional<std::string> resolvedInside(const std::string& path, const std::string& folder) {
  auto resolved = resolvedPath(path);
  if (!resolved || !liesWithin(*resolved, folder)) return std::nullopt;
  return resolved;
}

int openInside(const std::string& path, const std::string& folder, int flags) {
  auto resolved = resolvedInside(path, folder);
  if (!resolved) {
    errno = EACCES;
    return -1;
  }
  const int fd = ::open(resolved->c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Where the opened file really is: a folder on the way may have become a link meanwhile.
  char opened[PATH_MAX];
  // The kernel reports the opened file's real path through this proc link.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(proc.c_str(), opened, sizeof opened - 1);
  if (n > 0 && !liesWithin(std::string(opened, size_t(n)), folder)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace velk::platform::fs::host
