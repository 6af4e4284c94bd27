#include "folder_file_service.h"

#include <system_error>

#include "platform/core/log.h"
#include "platform/fs/file_manager.h"

namespace velk::tools {

namespace fs = platform::fs::host;

FolderFileService::FolderFileService(std::string folder) : folder_(std::move(folder)) {
  loadFileList();
}

void FolderFileService::loadFileList() {
  std::error_code ec;
  names_ = fs::contentsOfDirectory(folder_, ec);
  if (ec) logf("Can not list %s: %s", folder_.c_str(), ec.message().c_str());
}

std::string FolderFileService::fileNameAtIndex(int index) {
  return index >= 0 && size_t(index) < names_.size() ? names_[size_t(index)] : std::string();
}

std::string FolderFileService::filePathForFileName(const std::string& name) {
  return folder_ + "/" + name;
}

void FolderFileService::newFileDidUpload(const std::optional<std::string>& name,
                                         const std::optional<std::string>& temporary_path) {
  std::error_code ec;
  if (!name || !temporary_path) {
    // Nobody else takes an upload without a name.
    if (temporary_path) fs::removeItem(*temporary_path, ec);
    return;
  }
  const std::string target = folder_ + "/" + *name;
  // Never replaces an existing entry; the old file stays and the upload is dropped.
  if (!fs::moveItem(*temporary_path, target, ec)) {
    logf("can not move %s to %s because: %s", temporary_path->c_str(), target.c_str(),
         ec.message().c_str());
    fs::removeItem(*temporary_path, ec);
  }
  loadFileList();
}

void FolderFileService::fileShouldDelete(const std::string& name) {
  std::error_code ec;
  if (!fs::removeItem(folder_ + "/" + name, ec))
    logf("%s can not be removed because:%s", name.c_str(),
         ec ? ec.message().c_str() : "it does not exist");
  loadFileList();
}

}  // namespace velk::tools
