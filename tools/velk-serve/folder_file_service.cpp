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
                                         const std::optional<std::string>& temporary_path,
                                         UploadDone done) {
  // Never replaces an existing entry; the old file stays and the upload is dropped.
  mover_.handOver(name, temporary_path, folder_,
                  [this, done = std::move(done)](const UploadResult& result) {
                    if (result.outcome != UploadOutcome::NothingAsked) loadFileList();
                    done(result);
                  });
}

void FolderFileService::fileShouldDelete(const std::string& name) {
  std::error_code ec;
  if (!fs::removeItem(folder_ + "/" + name, ec))
    logf("%s can not be removed because:%s", name.c_str(),
         ec ? ec.message().c_str() : "it does not exist");
  loadFileList();
}

}  // namespace velk::tools
