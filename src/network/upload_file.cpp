/*
 * Writes an upload into a fresh, locked temporary file addressed through a duplicated descriptor
 * of its folder. createIn resets all state and opens the file; write fills a 1 MiB buffer that
 * flush empties through writeAll, which records the first errno and marks the file failed; finish
 * or finishAs ends the file, and discard or the destructor removes whatever did not finish.
 */
#include "network/upload_file.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/core/log.h"
#include "platform/core/path_util.h"

namespace velk {

namespace {
constexpr size_t kBufferBytes = 1 << 20;
// Pieces at least this large go to the file directly when nothing is buffered.
constexpr size_t kDirectWriteBytes = 64 * 1024;
}

UploadFile::~UploadFile() {
  if (!finished_) discard();
}

bool UploadFile::create(const std::string& path) {
  const std::string folder = deletingLastPathComponent(path);
  // O_PATH opens the folder only as a handle to resolve the name against; an empty folder part
  // means the current directory.
  const platform::fs::Fd held(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!held.isOpen()) {
    discard();
    error_ = errno;
    logf("Can not create upload file %s: %s", path.c_str(), std::strerror(errno));
    return false;
  }
  return createIn(held.get(), folder, lastPathComponent(path));
}

bool UploadFile::createIn(int folder, const std::string& folder_path, const std::string& name) {
  discard();
  failed_ = false;
  error_ = 0;
  finished_ = false;
  // The folder is duplicated, so the caller may close its own descriptor afterwards.
  folder_.reset(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  fd_ = folder_.isOpen() ? ::openat(folder_.get(), name.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                         : -1;
  if (fd_ < 0) {
    error_ = errno;
    logf("Can not create upload file %s/%s: %s", folder_path.c_str(), name.c_str(),
         std::strerror(errno));
    folder_.reset();
    return false;
  }
  name_ = name;
  path_ = folder_path + "/" + name;
  ::flock(fd_, LOCK_EX);  // a fresh file: nobody else holds it
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferBytes);
  buffered_ = 0;
  return true;
}

bool UploadFile::write(const char* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  // A large piece skips the copy only when the buffer is empty; with bytes buffered it goes
  // through the buffer so the bytes stay in order.
  if (buffered_ == 0 && size >= kDirectWriteBytes) return writeAll(data, size);
  while (size > 0) {
    // For example with 300 KiB buffered, a 900 KiB piece puts 724 KiB in to fill and flush the
    // buffer, and the other 176 KiB stay buffered.
    size_t take = std::min(size, kBufferBytes - buffered_);
    std::memcpy(buffer_.get() + buffered_, data, take);
    buffered_ += take;
    data += take;
    size -= take;
    if (buffered_ == kBufferBytes && !flush()) return false;
  }
  return true;
}

bool UploadFile::flush() {
  const bool ok = writeAll(buffer_.get(), buffered_);
  buffered_ = 0;
  return ok;
}

bool UploadFile::writeAll(const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd_, data + done, size - done);
    // An interrupted write is retried; a write that returns 0 counts as EIO so the loop cannot
    // spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      logf("Can not write upload file %s: %s", path_.c_str(),
           n < 0 ? std::strerror(errno) : "nothing written");
      failed_ = true;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool UploadFile::finish() {
  if (fd_ < 0) return false;
  bool ok = !failed_ && flush();
  // A close failure is logged only when everything before it succeeded.
  if (::close(fd_) != 0 && ok) {
    logf("Can not close upload file %s: %s", path_.c_str(), std::strerror(errno));
    ok = false;
  }
  fd_ = -1;
  finished_ = ok;
  if (!ok) discard();
  return ok;
}

bool UploadFile::finishAs(const std::string& target_name) {
  if (fd_ < 0) return false;
  if (failed_ || !flush()) {
    discard();
    return false;
  }
  // The rename happens while the descriptor is still open and locked, so the file takes the
  // target's name before the lock is dropped.
  if (::renameat(folder_.get(), name_.c_str(), folder_.get(), target_name.c_str()) != 0) {
    logf("Can not place the upload %s: %s", target_name.c_str(), std::strerror(errno));
    discard();
    return false;
  }
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) logf("Can not close the upload %s: %s", target_name.c_str(), std::strerror(errno));
  // The bytes are in place under the target's name either way; the file is no longer ours.
  finished_ = true;
  release();
  return closed;
}

void UploadFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (folder_.isOpen() && !name_.empty()) ::unlinkat(folder_.get(), name_.c_str(), 0);
  release();
  buffered_ = 0;
  finished_ = false;
}

}  // namespace velk
