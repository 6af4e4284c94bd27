// The temporary file an upload is written into: small pieces through a large buffer, large ones
// directly. The file is locked (flock) while it is open, so that a sweep for files left by a
// killed process (platform::fs::host::removeUnlockedFile) passes it by.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace velk {

class UploadFile {
 public:
  UploadFile() = default;
  // Removes the file unless finish() succeeded.
  ~UploadFile();
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;

  // Creates an empty new file (never replacing one) and opens it for writing.
  bool create(const std::string& path);
  // Buffers bytes and writes them through when the buffer is full; false once a write failed.
  bool write(const char* data, size_t size);
  // Writes what is buffered and closes; true when every byte reached the file. The file stays.
  bool finish();
  // Writes what is buffered, renames the file to target (replacing it) while still locked, and
  // closes; true when every byte reached the file and it took the target's name. On failure the
  // file is removed and the target stays as it was.
  bool finishAs(const std::string& target);
  // Closes and removes the file.
  void discard();
  // Forgets a finished file without touching it (its new owner took it).
  void release() { path_.clear(); }

  const std::string& path() const { return path_; }
  bool isOpen() const { return fd_ >= 0; }
  bool finished() const { return finished_; }
  // The errno of the first failed create or write (ENOSPC: the disk is full); 0 when none.
  int error() const { return error_; }

 private:
  bool flush();
  bool writeAll(const char* data, size_t size);

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  bool finished_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t buffered_ = 0;
};

}  // namespace velk
