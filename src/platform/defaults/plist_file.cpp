/*
 * Reads a property-list file and sorts the outcome into the status that decides whether the caller
 * may write the file later. A missing file is reported quietly, and a failed read is logged and
 * left in place. A file read whole that fails parsing or the shape check is moved aside; only if
 * that move fails is it left in place as unreadable.
 */
#include "platform/defaults/plist_file.h"

#include "platform/core/log.h"
#include "platform/fs/file_manager.h"

namespace velk::platform::defaults {

PlistFileRead readPlistFile(const std::string& device_path,
                            const std::function<bool(const plist::Value&)>& shape,
                            const char* what) {
  PlistFileRead result;
  auto bytes = fs::readFile(device_path, result.error, plist::kMaxFileBytes);
  if (!bytes) {
    if (result.error == std::errc::no_such_file_or_directory) {
      result.status = PlistFileRead::Status::Missing;
      return result;
    }
    result.status = PlistFileRead::Status::Unreadable;
    logf("%s %s cannot be read (%s); kept as it is, not written this run", what,
         device_path.c_str(), result.error.message().c_str());
    return result;
  }
  // Cleared so a successful read reports no error and moveAside starts from an empty code.
  result.error.clear();
  auto root = plist::parse(*bytes);
  if (root && shape(*root)) {
    result.status = PlistFileRead::Status::Read;
    result.value = std::move(root);
    return result;
  }
  if (auto aside = fs::moveAside(device_path, result.error)) {
    result.status = PlistFileRead::Status::Corrupt;
    logf("%s %s is damaged; moved aside to %s", what, device_path.c_str(), aside->c_str());
  } else {
    result.status = PlistFileRead::Status::Unreadable;
    logf("%s %s is damaged and cannot be moved aside (%s); kept as it is", what,
         device_path.c_str(), result.error.message().c_str());
  }
  return result;
}

}  // namespace velk::platform::defaults
