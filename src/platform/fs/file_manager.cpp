/*
 * Host file operations built on POSIX calls, with thin wrappers at the end that map each path
 * through hostPath first. Moves use a no-replace rename and fall back, across devices, to a copy
 * made under a hidden staging name and then renamed into place. Writes go to a locked temporary
 * file that is renamed over the target and synced. removeStaleTemporaryFiles removes only
 * temporaries whose lock is free. Folder walks and removals step through held descriptors, one
 * name at a time.
 */
#include "platform/fs/file_manager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/device_paths.h"
#include "platform/core/log.h"
#include "platform/core/path_util.h"
#include "platform/core/strformat.h"
#include "platform/fs/fd.h"

namespace velk::platform::fs {

namespace host {

namespace {

// Must be called right after the failing call, before anything else can change errno.
std::error_code lastError() { return std::error_code(errno, std::generic_category()); }

FileTime toFileTime(const struct timespec& ts) {
  // tv_sec 1 and tv_nsec 500000000 become 1.5 s in FileTime's own duration.
  return FileTime(std::chrono::duration_cast<FileTime::duration>(
      std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

std::string parentOf(const std::string& path) {
  std::string parent = deletingLastPathComponent(path);
  // A bare name such as "a.txt" has an empty parent, so "." stands for the current folder.
  return parent.empty() ? std::string(".") : parent;
}

bool syncDirectory(const std::string& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  // fsync on the folder makes its new or renamed entries durable; false when the open or the fsync
  // fails.
  return ::fsync(fd.get()) == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // An interrupted write is retried; a short write advances data and loops until all of size
      // is written.
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// rename that fails with EEXIST instead of replacing what is at `to`; names relative to the
// folder descriptors (AT_FDCWD for paths).
bool renameNoReplaceAt(int from_folder, const std::string& from, int to_folder, const std::string& to,
                       std::error_code& ec) {
  // With RENAME_NOREPLACE the call fails with EEXIST when `to` exists.
  if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL and ENOSYS mean the flag or the call is not supported here; any other error is final.
  if (errno != EINVAL && errno != ENOSYS) {
    ec = lastError();
    return false;
  }
  // File systems without RENAME_NOREPLACE: link() never replaces; folders cannot be linked, so
  // they fall back to a check before the rename.
  struct stat st;
  if (::fstatat(from_folder, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ec = lastError();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    // linkat fails with EEXIST when `to` exists; after a link is made, the old name is unlinked to
    // finish the move.
    if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) == 0) {
      ::unlinkat(from_folder, from.c_str(), 0);
      return true;
    }
    // EPERM and EOPNOTSUPP mean the file system makes no hard links, so the check-then-rename path
    // below is used.
    if (errno != EPERM && errno != EOPNOTSUPP) {
      ec = lastError();
      return false;
    }
  }
  if (::fstatat(to_folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    ec = std::make_error_code(std::errc::file_exists);
    return false;
  }
  if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) != 0) {
    ec = lastError();
    return false;
  }
  return true;
}

bool renameNoReplace(const std::string& from, const std::string& to, std::error_code& ec) {
  return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to, ec);
}

// Whether `dest_parent` is `dir` itself or lies below it, comparing resolved paths.
bool isSameOrBelow(const std::string& dir, const std::string& dest_parent) {
  std::error_code ec;
  // weakly_canonical resolves links in the existing part of each path, so both sides are compared
  // in resolved form.
  auto a = std::filesystem::weakly_canonical(dir, ec);
  if (ec) return false;
  auto b = std::filesystem::weakly_canonical(dest_parent, ec);
  if (ec) return false;
  std::string sa = a.string(), sb = b.string();
  if (sa == sb) return true;
  // "/data" matches "/data/sub" but not "/database", whose next character is 'a', not '/'; the
  // root is kept as "/" and matches every path.
  if (sa != "/" && !sa.empty() && sa.back() == '/') sa.pop_back();
  return sb.size() > sa.size() && sb.compare(0, sa.size(), sa) == 0 &&
         (sa == "/" || sb[sa.size()] == '/');
}

bool copyFileData(int in, int out) {
  bool plain = false;
  for (;;) {
    ssize_t n;
    if (!plain) {
      // Copies up to 1 GiB per call inside the kernel, advancing both file offsets. The listed
      // errors mean this pair cannot use it, so plain read and write continue from the current
      // offsets.
      n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EPERM)) {
        plain = true;
        continue;
      }
    } else {
      // One 1 MiB buffer per thread, made on first use and reused.
      static thread_local std::unique_ptr<char[]> buffer(new char[1 << 20]);
      n = ::read(in, buffer.get(), 1 << 20);
      if (n > 0 && !writeAll(out, buffer.get(), static_cast<size_t>(n))) return false;
    }
    // n == 0 is the end of input; EINTR loops back to the same branch.
    if (n == 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// Copies one entry (recursively for a folder) to `to`, which must not exist; every file and
// folder made is flushed to disk before this returns true.
bool copyTree(const std::string& from, const std::string& to, std::error_code& ec) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    ec = lastError();
    return false;
  }
  // The source's access and modification times, applied to the copy once it is filled.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (S_ISREG(st.st_mode)) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
      ec = lastError();
      return false;
    }
    // O_EXCL fails when `to` exists; mode 0600 holds until fchmod gives the source's mode.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.get() < 0) {
      ec = lastError();
      return false;
    }
    // Data, mode, times, fsync, then close, whose own error counts as a failure.
    if (!copyFileData(in.get(), out.get()) || ::fchmod(out.get(), st.st_mode & 07777) != 0 ||
        ::futimens(out.get(), times) != 0 || ::fsync(out.get()) != 0 || !out.close()) {
      ec = lastError();
      return false;
    }
    return true;
  }
  if (S_ISLNK(st.st_mode)) {
    // A link's st_size is its target's length; one byte more lets a longer target show as n
    // reaching the size, reported as io_error.
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) {
      ec = n < 0 ? lastError() : std::make_error_code(std::errc::io_error);
      return false;
    }
    target.resize(static_cast<size_t>(n));
    if (::symlink(target.c_str(), to.c_str()) != 0) {
      ec = lastError();
      return false;
    }
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    // Made 0700 and given its final mode and times only after its entries are copied, since adding
    // entries changes its modification time.
    if (::mkdir(to.c_str(), 0700) != 0) {
      ec = lastError();
      return false;
    }
    std::vector<std::string> names = contentsOfDirectory(from, ec);
    if (ec) return false;
    for (const auto& name : names)
      if (!copyTree(from + "/" + name, to + "/" + name, ec)) return false;
    if (::chmod(to.c_str(), st.st_mode & 07777) != 0 ||
        ::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0 || !syncDirectory(to)) {
      ec = lastError();
      return false;
    }
    return true;
  }
  ec = std::make_error_code(std::errc::operation_not_supported);  // devices, sockets, fifos
  return false;
}

// The process-wide counter keeps staging names apart within a process; the pid keeps them apart
// across processes.
std::atomic<unsigned> g_unique{0};

// A fresh hidden name beside `to` for a copy in progress.
std::string stagingName(const std::string& to) {
  // To "/d/f.txt" with pid 42 and counter 0 gives "/d/.f.txt.velk-copy-42-0".
  return appendingPathComponent(
      parentOf(to), strformat(".%s.velk-copy-%d-%u", lastPathComponent(to).c_str(),
                              static_cast<int>(::getpid()), g_unique.fetch_add(1)));
}

// Copies to a staging name, then renames the finished copy to `to` without replacing.
bool copyThenPlace(const std::string& from, const std::string& to, std::error_code& ec) {
  std::string staging = stagingName(to);
  std::error_code ignored;
  if (!copyTree(from, staging, ec) || !renameNoReplace(staging, to, ec)) {
    // A partial copy, or a finished one that could not be renamed, is removed; errors from that
    // removal are ignored.
    std::filesystem::remove_all(staging, ignored);
    return false;
  }
  // Makes the new name durable in the parent; the result is not reported.
  syncDirectory(parentOf(to));
  return true;
}

}  // namespace

bool fileExists(const std::string& path, bool* is_directory) {
  struct stat st;
  // stat follows links, so a link to a folder reports a folder and a dangling link reports nothing
  // there.
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (is_directory) *is_directory = exists && S_ISDIR(st.st_mode);
  return exists;
}

std::optional<Attributes> attributesOfItem(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  Attributes a;
  a.is_directory = S_ISDIR(st.st_mode);
  // Folders report size 0.
  a.size_bytes = a.is_directory ? 0 : static_cast<int64_t>(st.st_size);
  a.modified = toFileTime(st.st_mtim);
  return a;
}

std::vector<std::string> contentsOfDirectory(const std::string& path, std::error_code& ec) {
  // An O_PATH descriptor only names the folder; contentsOfDirectoryAt opens it for reading.
  const Fd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    ec = lastError();
    return {};
  }
  return contentsOfDirectoryAt(folder.get(), ec);
}

std::vector<std::string> contentsOfDirectoryAt(int folder, std::error_code& ec) {
  ec.clear();
  std::vector<std::string> names;
  // Opening "." anew gives a readable descriptor that fdopendir takes and closedir closes, leaving
  // the caller's folder descriptor open.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
  if (!dir) {
    ec = lastError();
    if (listed >= 0) ::close(listed);
    return names;
  }
  // readdir returns null both at the end and on error; only a cleared errno tells them apart.
  errno = 0;
  while (struct dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
    names.emplace_back(n);
  }
  if (errno != 0) ec = lastError();
  ::closedir(dir);
  // On error a partial listing is dropped and an empty one returned.
  if (ec) {
    names.clear();
    return names;
  }
  // Byte order, so listings come out in the same order each time.
  std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned
  return names;
}

namespace {

// Walks the path from folder to folder through open handles, starting at `start` (a relative
// path) or "/", making each missing one: every step looks up a single name, so the whole costs
// what the path's length does. Folders on the way are followed through symbolic links, as a
// lookup of the whole path would, unless follow_links is false. Answers the last folder (O_PATH).
Fd openFoldersMaking(int start, const std::string& path, bool follow_links, std::error_code& ec) {
  const int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  // An absolute path starts at "/" and walks all its components; otherwise the walk starts at
  // start, and an empty path answers start itself.
  Fd folder(::openat(start, path.empty() || path.front() != '/' ? "." : "/", folder_flags));
  if (folder.get() < 0) {
    ec = lastError();
    return folder;
  }
  size_t start_at = 0;
  while (start_at < path.size()) {
    size_t end = path.find('/', start_at);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start_at, end - start_at);
    start_at = end + 1;
    if (name.empty() || name == ".") continue;
    // Without following links ".." is refused, so the walk never climbs above start.
    if (!follow_links && name == "..") {
      ec = std::make_error_code(std::errc::permission_denied);
      return Fd();
    }
    // With O_NOFOLLOW a link on the way makes the open fail and ends the walk with that error.
    int next = ::openat(folder.get(), name.c_str(), folder_flags);
    if (next < 0 && errno == ENOENT) {
      // Made by someone else meanwhile counts as made.
      if (::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        ec = lastError();
        return Fd();
      }
      next = ::openat(folder.get(), name.c_str(), folder_flags);
    }
    if (next < 0) {
      ec = lastError();  // ENOTDIR: something other than a folder (or a link) is in the way
      return Fd();
    }
    // reset closes the previous folder, so only one descriptor is held at a time.
    folder.reset(next);
  }
  return folder;
}

bool createDirectoryWithParents(const std::string& path, std::error_code& ec) {
  // An empty path would answer the current folder, so it is refused.
  if (path.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  return openFoldersMaking(AT_FDCWD, path, true, ec).isOpen();
}

}  // namespace

bool createDirectory(const std::string& path, bool intermediates, std::error_code& ec) {
  ec.clear();
  if (!intermediates) {
    // One level only: fails with ENOENT when the parent is missing and EEXIST when the path
    // exists; with intermediates, an existing folder counts as success.
    if (::mkdir(path.c_str(), 0755) != 0) {
      ec = lastError();
      return false;
    }
    return true;
  }
  return createDirectoryWithParents(path, ec);
}

namespace {

// The source exists, and a folder is not going into itself or below itself.
bool checkTransfer(const std::string& from, const std::string& to, std::error_code& ec) {
  ec.clear();
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    ec = lastError();
    return false;
  }
  // Tests the parent of `to`: from "/a" to "/a/b/c" has parent "/a/b", below "/a", so
  // invalid_argument.
  if (S_ISDIR(st.st_mode) && isSameOrBelow(from, parentOf(to))) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  return true;
}

// Refuses early when `to` exists, sparing a useless copy; the final rename checks again.
bool targetIsFree(const std::string& to, std::error_code& ec) {
  struct stat st;
  // Any lstat failure counts as free; the final no-replace rename decides.
  if (::lstat(to.c_str(), &st) != 0) return true;
  ec = std::make_error_code(std::errc::file_exists);
  return false;
}

}  // namespace

bool moveItem(const std::string& from, const std::string& to, std::error_code& ec) {
  return moveItemAt(AT_FDCWD, from, AT_FDCWD, to, ec);
}

bool copyItem(const std::string& from, const std::string& to, std::error_code& ec) {
  // Each step runs only after the one before it succeeds and leaves ec set when it fails.
  return checkTransfer(from, to, ec) && targetIsFree(to, ec) && copyThenPlace(from, to, ec);
}

bool removeItem(const std::string& path, std::error_code& ec) {
  ec.clear();
  // remove_all counts what it removed, so a missing path gives false with ec clear.
  return std::filesystem::remove_all(path, ec) > 0 && !ec;
}

namespace {

// Removes one entry of an open folder; a folder is opened without following links and emptied
// through its own descriptor first.
bool removeEntryAt(int folder, const std::string& name, std::error_code& ec) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    ec = lastError();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    // Non-folders, links included, are unlinked themselves, never their targets.
    if (::unlinkat(folder, name.c_str(), 0) == 0) return true;
    ec = lastError();
    return false;
  }
  // O_NOFOLLOW makes the open fail when a link has taken the folder's place since fstatat, instead
  // of emptying what the link leads to.
  Fd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (inner.get() < 0) {
    ec = lastError();
    return false;
  }
  std::vector<std::string> names = contentsOfDirectoryAt(inner.get(), ec);
  if (ec) return false;
  for (const std::string& child : names)
    if (!removeEntryAt(inner.get(), child, ec)) return false;
  // AT_REMOVEDIR fails with ENOTEMPTY when entries appeared during the emptying.
  if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0) return true;
  ec = lastError();
  return false;
}

// The path through which the kernel reaches an open folder's entry (the name itself for
// AT_FDCWD).
std::string pathThroughDescriptor(int folder, const std::string& name) {
  if (folder == AT_FDCWD) return name;
  // Folder 7 and name "x" give "/proc/self/fd/7/x".
  return strformat("/proc/self/fd/%d/%s", folder, name.c_str());
}

}  // namespace

bool removeItemAt(int folder, const std::string& name, std::error_code& ec) {
  ec.clear();
  return removeEntryAt(folder, name, ec);
}

bool moveItemAt(int from_folder, const std::string& from, int to_folder, const std::string& to,
                std::error_code& ec) {
  // The checks and a copy reach both entries through the folders held, so they stay there.
  const std::string from_path = pathThroughDescriptor(from_folder, from);
  const std::string to_path = pathThroughDescriptor(to_folder, to);
  if (!checkTransfer(from_path, to_path, ec)) return false;
  if (renameNoReplaceAt(from_folder, from, to_folder, to, ec)) return true;
  // Only a cross-device rename falls back to copying; EEXIST and every other error are returned.
  if (ec != std::errc::cross_device_link) return false;
  ec.clear();
  if (!targetIsFree(to_path, ec) || !copyThenPlace(from_path, to_path, ec)) return false;
  std::error_code remove_ec;
  // The move still succeeds, since the copy is in place; a source that could not be removed is
  // only logged.
  removeEntryAt(from_folder, from, remove_ec);
  if (remove_ec)
    logf("move %s: copied, but the source could not be removed: %s", from_path.c_str(),
         remove_ec.message().c_str());
  return true;
}

Fd openFoldersMadeAt(int folder, const std::string& relative_path, std::error_code& ec) {
  ec.clear();
  // An absolute path would restart the walk at "/", leaving the given folder.
  if (!relative_path.empty() && relative_path.front() == '/') {
    ec = std::make_error_code(std::errc::invalid_argument);
    return Fd();
  }
  return openFoldersMaking(folder, relative_path, false, ec);
}

std::optional<std::string> readFile(const std::string& path, std::error_code& ec,
                                    size_t max_bytes) {
  ec.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    ec = lastError();
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    ec = lastError();
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return std::nullopt;
  }
  // A negative st_size counts as 0; the size is checked before any read.
  if (static_cast<uint64_t>(std::max<off_t>(st.st_size, 0)) > max_bytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  std::string out;
  out.reserve(static_cast<size_t>(std::max<off_t>(st.st_size, 0)));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ec = lastError();
      return std::nullopt;
    }
    out.append(buf, static_cast<size_t>(n));
    // Checked again during reading, since the stat size may be stale.
    if (out.size() > max_bytes) {  // grew while being read
      ec = std::make_error_code(std::errc::file_too_large);
      return std::nullopt;
    }
  }
  return out;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode,
                         std::error_code& ec) {
  ec.clear();
  std::string dir = parentOf(path);
  // "/c/s.json" gives "/c/.s.json.tmp-XXXXXX"; mkostemp replaces the six X's and creates the file.
  std::string temp = appendingPathComponent(dir, "." + lastPathComponent(path) + ".tmp-XXXXXX");
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    ec = lastError();
    return false;
  }
  // Held until the file is renamed or removed: removeStaleTemporaryFiles leaves a locked one.
  ::flock(fd.get(), LOCK_EX);
  // mkostemp creates the file 0600; fchmod sets the exact mode, unaffected by umask.
  bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), bytes.data(), bytes.size()) &&
            ::fsync(fd.get()) == 0;
  // Renamed while still open, so that the lock covers the file until it has its final name.
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    // errno is read before unlink can change it.
    ec = lastError();
    ::unlink(temp.c_str());
    fd.reset();
    return false;
  }
  if (!fd.close()) ec = lastError();
  // The file already holds the new content; a failed folder sync is still reported as an error.
  if (!syncDirectory(dir) && !ec) ec = lastError();  // the new content is in place; report it
  return !ec;
}

size_t removeStaleTemporaryFiles(const std::string& path) {
  const std::string dir = parentOf(path);
  const std::string prefix = "." + lastPathComponent(path) + ".tmp-";
  std::error_code ec;
  size_t removed = 0;
  for (const std::string& name : contentsOfDirectory(dir, ec)) {
    // mkostemp's six characters after our prefix, nothing else.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!std::all_of(name.begin() + prefix.size(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
      continue;
    const std::string temp = appendingPathComponent(dir, name);
    if (removeUnlockedFile(temp)) {
      ++removed;
      logf("removed the unfinished temporary file %s", temp.c_str());
    }
  }
  return removed;
}

bool removeUnlockedFile(const std::string& path) {
  // O_NONBLOCK keeps a fifo from blocking the open; O_NOFOLLOW leaves links alone.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // A writer still at work holds the lock; one that was killed released it.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
  return ::unlink(path.c_str()) == 0;
}

std::optional<std::string> moveAside(const std::string& path, std::error_code& ec) {
  ec.clear();
  std::time_t now = std::time(nullptr);
  struct tm utc;
  gmtime_r(&now, &utc);
  char stamp[32];
  // A compact UTC time stamp ending in "Z".
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  // Tries the bare stamp, then "-1", "-2" and so on, up to 999; only EEXIST moves on to the next
  // name.
  for (int n = 0; n < 1000; ++n) {
    std::string aside = appendingPathComponent(
        parentOf(path), "." + lastPathComponent(path) + ".corrupt-" + stamp +
                            (n ? strformat("-%d", n) : std::string()));
    std::error_code rename_ec;
    if (renameNoReplace(path, aside, rename_ec)) return aside;
    if (rename_ec != std::errc::file_exists) {
      ec = rename_ec;
      return std::nullopt;
    }
  }
  ec = std::make_error_code(std::errc::file_exists);
  return std::nullopt;
}

}  // namespace host

bool fileExists(std::string_view p, bool* is_directory) {
  // Each wrapper maps its path through hostPath and calls the host function.
  return host::fileExists(hostPath(p), is_directory);
}
std::optional<Attributes> attributesOfItem(std::string_view p) {
  return host::attributesOfItem(hostPath(p));
}
std::vector<std::string> contentsOfDirectory(std::string_view p, std::error_code& ec) {
  return host::contentsOfDirectory(hostPath(p), ec);
}
bool createDirectory(std::string_view p, bool intermediates, std::error_code& ec) {
  return host::createDirectory(hostPath(p), intermediates, ec);
}
bool moveItem(std::string_view from, std::string_view to, std::error_code& ec) {
  return host::moveItem(hostPath(from), hostPath(to), ec);
}
bool copyItem(std::string_view from, std::string_view to, std::error_code& ec) {
  return host::copyItem(hostPath(from), hostPath(to), ec);
}
bool removeItem(std::string_view p, std::error_code& ec) {
  return host::removeItem(hostPath(p), ec);
}
std::optional<std::string> readFile(std::string_view p, std::error_code& ec, size_t max_bytes) {
  return host::readFile(hostPath(p), ec, max_bytes);
}
bool writeFileAtomically(std::string_view p, std::string_view bytes, unsigned mode,
                         std::error_code& ec) {
  return host::writeFileAtomically(hostPath(p), bytes, mode, ec);
}
size_t removeStaleTemporaryFiles(std::string_view p) {
  return host::removeStaleTemporaryFiles(hostPath(p));
}
std::optional<std::string> moveAside(std::string_view p, std::error_code& ec) {
  auto aside = host::moveAside(hostPath(p), ec);
  if (!aside) return std::nullopt;
  auto device = devicePathOf(*aside);
  // The aside path in device form when devicePathOf maps it, else the host path.
  return device ? device : aside;
}

}  // namespace velk::platform::fs
