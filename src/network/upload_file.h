// The temporary file an upload is written into: small pieces through a large buffer, large ones
// directly. The file is locked (flock) while it is open, so that a sweep for files left by a
// killed process (platform::fs::host::removeUnlockedFile) passes it by.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/fs/fd.h"

namespace velk {

class UploadFile {
 public:
  UploadFile() = default;
  // Removes the file unless finish() succeeded.
  ~UploadFile();
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;

  // Creates an empty new file (never replacing one, nor following a link) and opens it for
  // writing. createIn names it within an open folder, which stays held: every later act on the
  // file (its rename, its removal) goes through that folder's descriptor, never its path.
  bool create(const std::string& path);
  bool createIn(int folder, const std::string& folder_path, const std::string& name);
  // Buffers bytes and writes them through when the buffer is full; false once a write failed.
  bool write(const char* data, size_t size);
  // Writes what is buffered and closes; true when every byte reached the file. The file stays.
  bool finish();
  // Writes what is buffered, renames the file to target_name in its own folder (replacing the
  // entry of that name, a link as itself) while still locked, and closes; true when every byte
  // reached the file and it took the target's name. On failure the file is removed and the target
  // stays as it was.
  bool finishAs(const std::string& target_name);
  // Closes and removes the file.
  void discard();
  // Forgets a finished file without touching it (its new owner took it).
  void release() {
    path_.clear();
    name_.clear();
    folder_.reset();
  }

  const std::string& path() const { return path_; }
  bool isOpen() const { return fd_ >= 0; }
  bool finished() const { return finished_; }
  // The errno of the first failed create or write (ENOSPC: the disk is full); 0 when none.
  int error() const { return error_; }

 private:
  bool flush();
  bool writeAll(const char* data, size_t size);

  platform::fs::Fd folder_;  // the folder holding the file
  std::string name_;         // its name there
  std::string path_;         // folder and name as a host path, for logs and callers
  int fd_ = -1;
  bool failed_ = false;
  int error_ = 0;
  bool finished_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t buffered_ = 0;
};

}  // namespace velk
