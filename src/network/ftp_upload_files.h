// The hidden files FTP uploads are received into, beside their targets (".velk-upload-" and a
// UUID), and the removal of those a killed server left behind.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace velk {

// A fresh name for an upload's hidden file.
std::string ftpUploadFileName();
// Whether a name has exactly the form ftpUploadFileName() gives.
bool isFTPUploadFileName(std::string_view name);

// Walks the host folder's tree (links not followed, other file systems not entered) and removes
// every upload file that no writer holds locked (UploadFile locks its file until it took the
// target's name). Stops early once stop is set. Answers how many it removed.
size_t removeStaleFTPUploads(const std::string& host_folder, const std::atomic<bool>& stop);

}  // namespace velk
