/*
 * Opens paths beneath a held folder descriptor so that no symbolic link and no ".." can carry the
 * open outside it. ConfinedFolder first resolves a host path as text with resolvedInside and makes
 * it relative to the folder. It then calls openBeneath, which tries openat2 and falls back on
 * openBeneathByWalk when the kernel or a sandbox refuses the call. descriptor() opens the held
 * folder lazily, and open() and entry() reuse it.
 */
#include "platform/fs/confined_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/fs/confined_paths.h"
#include "platform/fs/entry_names.h"
#include "platform/fs/file_manager.h"

namespace velk::platform::fs::host {

namespace {

// Set once the kernel answered that it has no openat2.
std::atomic<bool> g_openat2_missing{false};
// openat2 gives EAGAIN when a rename anywhere raced its lookup; tried again this many times.
constexpr int kOpenat2Tries = 8;

// O_CLOEXEC always, O_NOCTTY where the file is opened (openat2 takes no other flag with O_PATH).
int withSafeFlags(int flags) {
  return flags | O_CLOEXEC | ((flags & O_PATH) ? 0 : O_NOCTTY);
}

int openat2Beneath(int folder, const char* path, int flags) {
  // Zeroed so that mode is 0, which openat2 requires when no file is created.
  open_how how{};
  // Going through unsigned keeps a set top bit of flags from spreading into the upper 32 bits.
  how.flags = uint64_t(unsigned(flags));
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return int(::syscall(SYS_openat2, folder, path, &how, sizeof how));
}

}  // namespace

int openBeneathByWalk(int folder, const std::string& relative_path, int flags) {
  flags = withSafeFlags(flags);
  std::vector<std::string> names;
  size_t start = 0;
  while (start < relative_path.size()) {
    size_t slash = relative_path.find('/', start);
    if (slash == std::string::npos) slash = relative_path.size();
    std::string name = relative_path.substr(start, slash - start);
    start = slash + 1;
    // Empty and "." components are dropped: "a//b/./c" gives a, b, c.
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      errno = EXDEV;  // as openat2 answers a step out
      return -1;
    }
    names.push_back(std::move(name));
  }
  if (names.empty()) return ::openat(folder, ".", flags);
  Fd held;
  int at = folder;
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    // O_NOFOLLOW | O_DIRECTORY makes a link or non-folder on the way fail with ELOOP or ENOTDIR;
    // the next step is opened relative to the folder just opened.
    held.reset(::openat(at, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!held.isOpen()) return -1;
    at = held.get();
  }
  Fd opened(::openat(at, names.back().c_str(), flags | O_NOFOLLOW));
  if (!opened.isOpen()) return -1;
  // O_PATH | O_NOFOLLOW opens a final link as itself; it is refused as openat2 refuses it.
  struct stat st {};
  // Without O_PATH, O_NOFOLLOW already makes openat refuse a final link with ELOOP.
  if ((flags & O_PATH) && ::fstat(opened.get(), &st) == 0 && S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  return opened.release();
}

int openBeneath(int folder, const std::string& relative_path, int flags) {
  if (folder < 0) {
    errno = EBADF;
    return -1;
  }
  flags = withSafeFlags(flags);
  // Relaxed order is enough, since the flag is only a hint; a thread that misses it just gets
  // ENOSYS once more.
  if (!g_openat2_missing.load(std::memory_order_relaxed)) {
    const char* path = relative_path.empty() ? "." : relative_path.c_str();
    for (int attempt = 0; attempt < kOpenat2Tries; ++attempt) {
      const int fd = openat2Beneath(folder, path, flags);
      if (fd >= 0) return fd;
      // After kOpenat2Tries EAGAIN answers the loop ends and the walk is used.
      if (errno == EAGAIN) continue;
      // Only ENOSYS is remembered; after EPERM, each later call tries openat2 again.
      if (errno == ENOSYS) g_openat2_missing.store(true, std::memory_order_relaxed);
      // A sandbox may refuse the call itself; the walk gives the answer then.
      if (errno != ENOSYS && errno != EPERM) return -1;
      break;
    }
  }
  return openBeneathByWalk(folder, relative_path, flags);
}

int reopenHeld(int fd, int flags) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY);
}

ConfinedFolder::ConfinedFolder(std::string folder) : path_(std::move(folder)) {}

int ConfinedFolder::descriptor() const {
  if (!folder_.isOpen())
    folder_.reset(::open(path_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return folder_.get();
}

std::string ConfinedFolder::relativeOf(const std::string& resolved) const {
  // Example: path_ "/srv/share" with resolved "/srv/share/a/b" gives "a/b", and resolved
  // "/srv/share" gives "".
  if (path_ == "/") return resolved.substr(1);
  return resolved.size() <= path_.size() ? std::string() : resolved.substr(path_.size() + 1);
}

int ConfinedFolder::open(const std::string& host_path, int flags) const {
  const auto resolved = resolvedInside(host_path, path_);
  if (!resolved) {
    errno = EACCES;
    return -1;
  }
  return openBeneath(descriptor(), relativeOf(*resolved), flags);
}

std::optional<HeldEntry> ConfinedFolder::entry(const std::string& host_path, bool make_folders) const {
  const size_t slash = host_path.rfind('/');
  const std::string name = slash == std::string::npos ? std::string() : host_path.substr(slash + 1);
  // A path without '/', or whose final name isPlainEntryName refuses, ends with EACCES before any
  // resolution.
  const auto parent = slash == std::string::npos || !isPlainEntryName(name)
                          ? std::nullopt
                          : resolvedInside(slash == 0 ? "/" : host_path.substr(0, slash), path_);
  if (!parent) {
    errno = EACCES;
    return std::nullopt;
  }
  const std::string relative = relativeOf(*parent);
  Fd folder;
  if (make_folders) {
    std::error_code ec;
    // The error from openFoldersMadeAt becomes errno; EBADF is used when the held folder did not
    // open or no error code was given.
    folder = descriptor() < 0 ? Fd() : openFoldersMadeAt(descriptor(), relative, ec);
    if (!folder.isOpen()) errno = ec ? ec.value() : EBADF;
  } else {
    folder.reset(openBeneath(descriptor(), relative, O_PATH | O_DIRECTORY));
  }
  if (!folder.isOpen()) return std::nullopt;
  // A parent of "/" would give "//name", so it is left empty.
  return HeldEntry{std::move(folder), name, (*parent == "/" ? std::string() : *parent) + "/" + name};
}

}  // namespace velk::platform::fs::host
