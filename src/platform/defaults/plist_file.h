// Reading one of our property-list files (settings, "record", "savedstream") with the rule for
// damaged files: only a file that was read whole and is not a property list of the expected
// shape is moved aside as corrupt. Any other read error (a folder of that name, no permission,
// no descriptors left, a file too large to read at once) keeps the file where it is; the caller
// then runs on defaults and must not write over the file until a later read succeeds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "platform/plist/plist.h"

namespace velk::platform::defaults {

struct PlistFileRead {
  enum class Status {
    Missing,     // no file: start empty, writing is fine
    Read,        // `value` holds the root
    Corrupt,     // read whole but not a property list of the shape: moved aside, writing is fine
    Unreadable,  // kept as it is (read error, or a corrupt file that could not be moved aside)
  };
  Status status = Status::Missing;
  std::optional<plist::Value> value;
  std::error_code error;

  // Whether the caller may write the file afterwards.
  bool writable() const { return status != Status::Unreadable; }
};

// Reads the property list at a device path; `shape` tells whether a parsed root is of the kind
// the file holds. `what` names the file in the log lines.
PlistFileRead readPlistFile(const std::string& device_path,
                            const std::function<bool(const plist::Value&)>& shape,
                            const char* what);

}  // namespace velk::platform::defaults
