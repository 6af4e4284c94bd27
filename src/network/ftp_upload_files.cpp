/*
 * Names the hidden files that uploads are written into and sweeps away old ones. The name check
 * accepts only the prefix followed by a 36-character upper-case UUID. The sweep walks a tree and
 * counts each matching file that removeUnlockedFile removes.
 */
#include "network/ftp_upload_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "network/http_reply.h"
#include "platform/core/log.h"
#include "platform/fs/file_manager.h"

namespace velk {

namespace {
constexpr std::string_view kPrefix = ".velk-upload-";
constexpr size_t kUUIDChars = 36;
}  // namespace

std::string ftpUploadFileName() {
  return std::string(kPrefix) + newUUIDText();
}

bool isFTPUploadFileName(std::string_view name) {
  // A valid name is exactly 49 characters: the 13-character prefix plus 36.
  if (name.size() != kPrefix.size() + kUUIDChars || name.substr(0, kPrefix.size()) != kPrefix)
    return false;
  const std::string_view uuid = name.substr(kPrefix.size());
  for (size_t i = 0; i < uuid.size(); ++i) {
    const char c = uuid[i];
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    // Dashes must sit at 8, 13, 18 and 23, with upper-case hex elsewhere; lower-case hex is
    // refused.
    if (dash_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

size_t removeStaleFTPUploads(const std::string& host_folder, const std::atomic<bool>& stop) {
  namespace fs = std::filesystem;
  struct stat top {};
  // lstat is used so that a root that is a link, or is not a folder, removes nothing.
  if (::lstat(host_folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return 0;
  size_t removed = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(host_folder, fs::directory_options::skip_permission_denied,
                                      ec);
  // Any iteration error ends the walk with the count so far.
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (stop.load(std::memory_order_relaxed)) break;
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    // is_directory follows links, so the is_symlink test keeps linked folders out of this branch.
    if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec)) {
      struct stat st {};
      // Mounted file systems below the folder are not ours to sweep.
      if (::lstat(entry.path().c_str(), &st) != 0 || st.st_dev != top.st_dev)
        it.disable_recursion_pending();
      continue;
    }
    if (!isFTPUploadFileName(entry.path().filename().native())) continue;
    if (platform::fs::host::removeUnlockedFile(entry.path().string())) {
      ++removed;
      logf("removed the unfinished FTP upload %s", entry.path().c_str());
    }
  }
  return removed;
}

}  // namespace velk
