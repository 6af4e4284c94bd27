// The file-service callbacks the transfer server calls on its callback object (the Wi-Fi transfer
// screen, or velk-serve's folder service). Called on the main loop only.
//
// Paths here are host paths: the files the server reads and writes. Names handed to the callbacks
// are always single plain entry names (never "", ".", "..", nor holding "/" or NUL).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velk {

// How the hand-over of a finished upload ended.
enum class UploadOutcome {
  Stored,        // the file took its name
  NothingAsked,  // no name or no file came with the request: nothing was to be stored
  NameTaken,     // an entry of that name exists; it was kept and the upload dropped
  BadName,       // the name cannot be used (too long, ...); the upload dropped
  DiskFull,      // no room for the file; the upload dropped
  Failed,        // the file could not be placed for another reason; the upload dropped
};

struct UploadResult {
  UploadOutcome outcome = UploadOutcome::NothingAsked;
  std::string reason;  // why it was not stored, in a few words
};

// Told once how a hand-over ended, on the main loop: before newFileDidUpload returns, or later
// when placing the file takes long (a copy across file systems).
using UploadDone = std::function<void(const UploadResult&)>;

class HTTPFileService {
 public:
  virtual ~HTTPFileService() = default;

  // The number of offered names.
  virtual int numberOfFiles() = 0;
  virtual std::string fileNameAtIndex(int index) = 0;
  // The full path of the file to send for a name, its links resolved: it is opened only while no
  // link lies on its way ("" sends nothing).
  virtual std::string filePathForFileName(const std::string& name) = 0;
  // An upload finished: the value of the form field "newfile" (the sent file name) and of
  // "tmpfilename" (the temporary file, which the service now owns); either may be missing.
  // done is called exactly once with the outcome, unless the service is destroyed first.
  virtual void newFileDidUpload(const std::optional<std::string>& name,
                                const std::optional<std::string>& temporary_path,
                                UploadDone done) = 0;
  // The browser asked to delete the item of that name.
  virtual void fileShouldDelete(const std::string& name) = 0;
};

}  // namespace velk
