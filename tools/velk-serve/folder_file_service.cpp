/*
 * Serves a folder's file names by index and by name for an upload and delete front end, from a
 * cached list of names that is reloaded after each change. Uploads go to the mover together with
 * the confined folder; once the mover reports any outcome but NothingAsked, the list is reloaded
 * before the caller's callback runs.
 */
#include "folder_file_service.h"

#include <system_error>

#include "platform/core/log.h"

namespace velk::tools {

FolderFileService::FolderFileService(const std::string& folder) : folder_(folder) {
  loadFileList();
}

void FolderFileService::loadFileList() {
  std::error_code ec;
  names_ = folder_.names(ec);
  // A listing error is only logged, and names_ keeps whatever names() returned with it.
  if (ec) logf("Can not list %s: %s", folder_.folder().c_str(), ec.message().c_str());
}

std::string FolderFileService::fileNameAtIndex(int index) {
  // A negative or out-of-range index yields an empty string rather than failing.
  return index >= 0 && size_t(index) < names_.size() ? names_[size_t(index)] : std::string();
}

std::string FolderFileService::filePathForFileName(const std::string& name) {
  return folder_.pathForName(name);
}

void FolderFileService::newFileDidUpload(const std::optional<std::string>& name,
                                         const std::optional<std::string>& temporary_path,
                                         UploadDone done) {
  // Never replaces an existing entry; the old file stays and the upload is dropped.
  mover_.handOver(name, temporary_path, folder_.confinedFolder(),
                  [this, done = std::move(done)](const UploadResult& result) {
                    // The callback captures this, so the service must outlive any handover still
                    // pending.
                    if (result.outcome != UploadOutcome::NothingAsked) loadFileList();
                    done(result);
                  });
}

void FolderFileService::fileShouldDelete(const std::string& name) {
  std::error_code ec;
  // The list is reloaded even when removal fails, so it matches the folder either way.
  if (!folder_.remove(name, ec))
    logf("%s can not be removed because:%s", name.c_str(),
         ec ? ec.message().c_str() : "it does not exist");
  loadFileList();
}

}  // namespace velk::tools
