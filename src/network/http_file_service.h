// The file-service callbacks the transfer server calls on its callback object (the Wi-Fi transfer
// screen, or velk-serve's folder service). Called on the main loop only.
//
// Paths here are host paths: the files the server reads and writes. Names handed to the callbacks
// are always single plain entry names (never "", ".", "..", nor holding "/" or NUL).
#pragma once

#include <optional>
#include <string>

namespace velk {

class HTTPFileService {
 public:
  virtual ~HTTPFileService() = default;

  // The number of offered names.
  virtual int numberOfFiles() = 0;
  virtual std::string fileNameAtIndex(int index) = 0;
  // The full path of the file to send for a name.
  virtual std::string filePathForFileName(const std::string& name) = 0;
  // An upload finished: the value of the form field "newfile" (the sent file name) and of
  // "tmpfilename" (the temporary file, which the service now owns); either may be missing.
  virtual void newFileDidUpload(const std::optional<std::string>& name,
                                const std::optional<std::string>& temporary_path) = 0;
  // The browser asked to delete the item of that name.
  virtual void fileShouldDelete(const std::string& name) = 0;
};

}  // namespace velk
