// Serves the entries directly inside one folder (ServedFolder): the list (sorted by byte value,
// refilled after every upload and delete), downloads, uploads moved in without replacing
// anything, deletes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "network/http_file_service.h"
#include "network/served_folder.h"
#include "network/upload_mover.h"

namespace velk::tools {

class FolderFileService : public HTTPFileService {
 public:
  explicit FolderFileService(const std::string& folder);

  void loadFileList();

  int numberOfFiles() override { return int(names_.size()); }
  std::string fileNameAtIndex(int index) override;
  std::string filePathForFileName(const std::string& name) override;
  void newFileDidUpload(const std::optional<std::string>& name,
                        const std::optional<std::string>& temporary_path, UploadDone done) override;
  void fileShouldDelete(const std::string& name) override;

 private:
  ServedFolder folder_;
  std::vector<std::string> names_;
  UploadMover mover_;  // last: its copies end before the rest goes
};

}  // namespace velk::tools
